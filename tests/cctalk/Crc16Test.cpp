// The CRC-16 checksum form: the function against frames whose CRC bytes were computed apart from
// this code, and Transact with a link set to that form on the fake line.
#include <gtest/gtest.h>

#include <vector>

#include "cctalk/Crc16.h"
#include "cctalk/Transact.h"
#include "serial/FakeLine.h"

namespace cctalk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Whole frames, CRC low byte in position 2 and high byte last. The bytes come from a separate
// short script (bitwise CRC-16, polynomial 0x1021, initial value 0, over every byte but those two).
struct KnownFrame {
    const char* name;
    Bytes frame;
};

const KnownFrame kKnownFrames[] = {
    {"simple poll to 40", {40, 0, 182, 254, 33}},
    {"ACK to the host", {1, 0, 48, 0, 55}},
    {"address poll, broadcast", {0, 0, 178, 253, 62}},
    {"serial number request to 40", {40, 0, 58, 242, 224}},
    {"serial number reply", {1, 3, 40, 0, 1, 0, 40, 57}},
    {"manufacturer reply VBS", {1, 3, 36, 0, 86, 66, 83, 70}},
    {"NAK to the host", {1, 0, 149, 5, 103}},
    {"comms revision reply", {1, 3, 196, 0, 1, 4, 2, 112}},
};

TEST(Crc16, KnownFramesCheckAndEveryFlippedBitSpoilsThem) {
    for (const auto& [name, frame] : kKnownFrames) {
        const std::size_t count = frame.size() - 1;
        const std::uint16_t crc = FrameCrc16(frame.data(), count);
        EXPECT_EQ(crc & 0xFF, frame[2]) << name;
        EXPECT_EQ(crc >> 8, frame[count]) << name;
        EXPECT_TRUE(FrameCrc16Holds(frame.data(), count)) << name;
        for (std::size_t i = 0; i < frame.size(); ++i) {
            for (int bit = 0; bit < 8; ++bit) {
                Bytes spoilt = frame;
                spoilt[i] ^= static_cast<std::uint8_t>(1 << bit);
                EXPECT_FALSE(FrameCrc16Holds(spoilt.data(), count))
                    << name << ", byte " << i << " bit " << bit;
            }
        }
    }
}

TEST(Crc16, StandardCheckValueOfTheBareFunction) {
    // CRC-16/XMODEM (this polynomial and initial value) of "123456789" is 0x31C3.
    const std::string digits = "123456789";
    EXPECT_EQ(Crc16Ccitt(reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size()), 0x31C3);
}

struct Crc16Case {
    const char* name;
    std::uint8_t destination, header;
    Bytes sent;   // the request as it goes out
    Bytes reply;  // scripted answer 2 ms after the echo, none when empty
    std::uint16_t status;
    std::uint16_t count;
    double durationMs;
};

void PrintTo(const Crc16Case& c, std::ostream* os) {
    *os << c.name;
}

class TransactCrc16 : public ::testing::TestWithParam<Crc16Case> {
protected:
    void SetUp() override { ASSERT_EQ(sio.SioReset(port, 1024, 1024), 0); }
    serial::FakeLine& fake() { return *static_cast<serial::FakeLine*>(sio.line(port)); }

    serial::Sio sio{serial::FakeLineFactory()};
    std::uint8_t port = 0;
    Link link{sio, port, ChecksumForm::Crc16};
};

TEST_P(TransactCrc16, SendsTheCrcAndChecksTheReplyByIt) {
    const Crc16Case& c = GetParam();
    if (!c.reply.empty()) fake().deliver(c.reply, 2);
    const TCcFrame request = MakeRequest(c.destination, c.header);
    TCcFrame reply;
    Transact(link, request, reply);

    EXPECT_EQ(fake().sent(), c.sent);
    EXPECT_EQ(reply.Status, c.status);
    EXPECT_EQ(reply.Count, c.count);
    if (c.count > 0) {
        EXPECT_EQ(Bytes(reply.Bytes.begin(), reply.Bytes.begin() + c.count + 1), c.reply);
    }
    EXPECT_DOUBLE_EQ(fake().nowMs(), c.durationMs);
    EXPECT_EQ(request.Bytes[2], kHostAddress);  // the caller's request keeps its source
}

// No source travels in this form, so a reply never carries the bad-address flag, not even after a
// timeout, where the 8-bit form flags the echoed source.
INSTANTIATE_TEST_SUITE_P(
    Transact, TransactCrc16,
    ::testing::Values(
        Crc16Case{"Ack", 40, 254, {40, 0, 182, 254, 33}, {1, 0, 48, 0, 55}, lsAck, 4, 2},
        Crc16Case{"AckWithData", 40, 242, {40, 0, 58, 242, 224}, {1, 3, 40, 0, 1, 0, 40, 57}, lsAck, 7, 2},
        Crc16Case{"Nak", 40, 254, {40, 0, 182, 254, 33}, {1, 0, 149, 5, 103}, lsNack, 4, 2},
        Crc16Case{"BadCrc", 40, 254, {40, 0, 182, 254, 33}, {1, 0, 48, 0, 56}, lsChecksum | lsAck, 0, 2},
        // A device answering in the 8-bit form (1 + 0 + 40 + 0 + 215 = 0 mod 256) fails the CRC.
        Crc16Case{
            "EightBitReply", 40, 254, {40, 0, 182, 254, 33}, {1, 0, 40, 0, 215}, lsChecksum | lsAck, 0, 2},
        Crc16Case{"Timeout", 40, 254, {40, 0, 182, 254, 33}, {}, lsTimeout, 0, 1020}),
    [](const ::testing::TestParamInfo<Crc16Case>& info) { return std::string(info.param.name); });

// A scan's short look: each empty read waits 1 ms, the timeout comes at the read after the limit,
// and the read after the timeout waits no longer than those before it.
TEST(TransactWaits, ShortFirstByteWaitTimesOutSoonAndTakesAnAnswerWithinIt) {
    serial::Sio sio{serial::FakeLineFactory()};
    const std::uint8_t port = 0;
    ASSERT_EQ(sio.SioReset(port, 1024, 1024), 0);
    auto& fake = *static_cast<serial::FakeLine*>(sio.line(port));
    Link link{sio, port};
    link.firstByte = {4, 1};
    TCcFrame reply;

    Transact(link, MakeRequest(2, 254), reply);
    EXPECT_EQ(reply.Status, lsTimeout | lsBadAddress);
    EXPECT_DOUBLE_EQ(fake.nowMs(), 5 + 1);

    const double start = fake.nowMs();
    fake.deliver({1, 0, 2, 0, 253}, 3.5);
    Transact(link, MakeRequest(2, 254), reply);
    EXPECT_EQ(reply.Status, lsAck);
    EXPECT_DOUBLE_EQ(fake.nowMs() - start, 3.5);
}

}  // namespace
}  // namespace cctalk
