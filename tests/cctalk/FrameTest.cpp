// Reading and sealing frames in both checksum forms, against frames whose checksums were worked out
// apart from this code (the CRC-16 ones by the bitwise script behind the CRC-16 tests).
#include <gtest/gtest.h>

#include <optional>
#include <variant>
#include <vector>

#include "cctalk/Frame.h"

namespace cctalk {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Asked = std::variant<ChecksumForm, EitherForm>;

struct FrameCase {
    const char* name;
    Bytes bytes;
    Asked asked;
    std::size_t size;
    bool whole;
    std::optional<ChecksumForm> holds;
    std::uint8_t destination, length, third, header;
    Bytes data;
};

constexpr auto Sum8 = ChecksumForm::Sum8;
constexpr auto Crc16 = ChecksumForm::Crc16;
constexpr auto Either = kEitherForm;
constexpr auto None = std::nullopt;

// name, bytes, form asked; size, whole, form that holds; destination, length, third byte, header, data
const FrameCase kCases[] = {
    {"simple poll", {2, 0, 1, 254, 255}, Sum8, 5, true, Sum8, 2, 0, 1, 254, {}},
    {"reply with data", {1, 3, 2, 0, 1, 2, 3, 244}, Sum8, 8, true, Sum8, 1, 3, 2, 0, {1, 2, 3}},
    {"sum frame, either", {1, 0, 2, 0, 253}, Either, 5, true, Sum8, 1, 0, 2, 0, {}},
    {"bad sum", {2, 0, 1, 254, 254}, Sum8, 5, true, None, 2, 0, 1, 254, {}},
    {"bad sum, either", {2, 0, 1, 254, 254}, Either, 5, true, None, 2, 0, 1, 254, {}},
    {"CRC-16 poll", {40, 0, 182, 254, 33}, Crc16, 5, true, Crc16, 40, 0, 182, 254, {}},
    {"CRC-16 reply, either", {1, 3, 40, 0, 1, 0, 40, 57}, Either, 8, true, Crc16, 1, 3, 40, 0, {1, 0, 40}},
    {"CRC-16 read for sum", {40, 0, 182, 254, 33}, Sum8, 5, true, None, 40, 0, 182, 254, {}},
    {"sum read for CRC-16", {2, 0, 1, 254, 255}, Crc16, 5, true, None, 2, 0, 1, 254, {}},
    {"CRC-16 low byte spoilt", {40, 0, 183, 254, 33}, Either, 5, true, None, 40, 0, 183, 254, {}},
    {"nothing yet", {}, Sum8, 0, false, None, 0, 0, 0, 0, {}},
    {"destination only", {2}, Sum8, 0, false, None, 2, 0, 0, 0, {}},
    {"short of its checksum", {2, 0, 1, 254}, Either, 5, false, None, 2, 0, 1, 254, {}},
    {"short inside its data", {1, 3, 2, 0, 1}, Sum8, 8, false, None, 1, 3, 2, 0, {1}},
    {"longest frame, short", Bytes(200, 255), Sum8, 260, false, None, 255, 255, 255, 255, Bytes(196, 255)},
    {"a frame, then more", {2, 0, 1, 254, 255, 3, 0}, Sum8, 5, true, Sum8, 2, 0, 1, 254, {}},
};

ParsedFrame Parse(const Bytes& bytes, const Asked& asked) {
    return std::visit([&](auto form) { return ParseFrame(bytes, form); }, asked);
}

TEST(Frame, ParseReadsFieldsWholenessAndTheFormThatHolds) {
    for (const FrameCase& c : kCases) {
        const ParsedFrame f = Parse(c.bytes, c.asked);
        EXPECT_EQ(f.size, c.size) << c.name;
        EXPECT_EQ(f.whole, c.whole) << c.name;
        EXPECT_EQ(f.holds, c.holds) << c.name;
        EXPECT_EQ(f.destination, c.destination) << c.name;
        EXPECT_EQ(f.length, c.length) << c.name;
        EXPECT_EQ(f.sourceOrCrcLow, c.third) << c.name;
        EXPECT_EQ(f.header, c.header) << c.name;
        EXPECT_EQ(Bytes(f.data.begin(), f.data.end()), c.data) << c.name;
        // Only a single frame that holds, with nothing after it, is taken as exactly one.
        EXPECT_EQ(f.exactly(c.bytes), c.holds.has_value() && c.size == c.bytes.size()) << c.name;
    }
}

TEST(Frame, SealPutsBackTheChecksumOfEveryFrameThatHolds) {
    for (const FrameCase& c : kCases) {
        if (!c.holds || c.size != c.bytes.size()) continue;
        Bytes frame = c.bytes;
        frame.back() = 0;
        if (*c.holds == Crc16) frame[2] = 0x5A;  // the source's place, which the CRC's low byte takes
        SealFrame(frame, *c.holds);
        EXPECT_EQ(frame, c.bytes) << c.name;
    }
}

TEST(Frame, SealOfARecordUsesItsCountAndLeavesTheRest) {
    TCcFrame request = MakeRequest(40, ToByte(Header::SimplePoll));
    request.Bytes[5] = 0x77;
    SealFrame(request, Crc16);
    EXPECT_EQ(Bytes(request.Bytes.begin(), request.Bytes.begin() + 6), (Bytes{40, 0, 182, 254, 33, 0x77}));
    request = MakeRequest(2, ToByte(Header::SimplePoll));
    SealFrame(request, Sum8);
    EXPECT_EQ(Bytes(request.Bytes.begin(), request.Bytes.begin() + 5), (Bytes{2, 0, 1, 254, 255}));
}

}  // namespace
}  // namespace cctalk
