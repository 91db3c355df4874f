// The responder's ring without a window: which byte streams are answered, and with what.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/SharedData.h"
#include "slave/ResponderRing.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The loop's passes over a byte stream, one read per pass, then empty reads enough to scan the rest.
struct RingRun {
    explicit RingRun(std::int32_t address) : address(address) { ring.reset(); }
    void feed(const Bytes& bytes) {
        for (const std::uint8_t b : bytes) ring.pass(b);
        for (int n = 0; n < 60; ++n) ring.pass(-100);
    }

    std::int32_t address;
    SharedData state;
    std::vector<Bytes> answers;
    ResponderRing ring{state, [this] { return address; },
                       [this] {
                           const auto ack = PollAckFrame(address);
                           answers.emplace_back(ack.begin(), ack.end());
                       }};
};

Bytes Repeat(std::uint8_t b, int n) {
    return Bytes(static_cast<std::size_t>(n), b);
}
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Case {
    const char* name;
    std::int32_t address;
    Bytes stream;
    std::vector<Bytes> answers;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const Bytes kPoll{100, 0, 1, 254, 157};
const Bytes kAck{1, 0, 100, 0, 155};

class ResponderRingCases : public ::testing::TestWithParam<Case> {};

TEST_P(ResponderRingCases, AnswersOnlyGoodPollsToItsAddress) {
    const Case& c = GetParam();
    RingRun run(c.address);
    run.feed(c.stream);
    EXPECT_EQ(run.answers, c.answers);
    for (const int pos : {run.state.RxReadPos, run.state.RxWritePos}) {
        EXPECT_GE(pos, 1);
        EXPECT_LE(pos, 30);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ResponderRingCases,
    ::testing::Values(Case{"Poll", 100, kPoll, {kAck}}, Case{"WrongChecksum", 100, {100, 0, 1, 254, 158}, {}},
                      Case{"OtherHeader", 100, {100, 0, 1, 253, 158}, {}},
                      Case{"OtherAddress", 100, {99, 0, 1, 254, 158}, {}},
                      // Length 11 with a right checksum: refused for its length alone.
                      Case{"LengthEleven", 100, Bytes{100, 11, 1, 254} + Repeat(0, 11) + Bytes{146}, {}},
                      Case{"TwoDataBytes", 100, {100, 2, 1, 254, 5, 6, 144}, {kAck}},
                      // 28 or 29 bytes before it put the address in slot 29 or 30; the frame wraps.
                      Case{"AddressInSlot29", 100, Repeat(7, 28) + kPoll, {kAck}},
                      Case{"AddressInSlot30", 100, Repeat(7, 29) + kPoll, {kAck}},
                      Case{"SecondRoundOfTheRing", 100, kPoll + Repeat(7, 40) + kPoll, {kAck, kAck}},
                      // 356 shares its low byte with 100 but is no address a byte can hold.
                      Case{"AddressBeyondAByte", 356, kPoll, {}},
                      Case{"AddressZero", 0, {0, 0, 1, 254, 1}, {{1, 0, 0, 0, 255}}},
                      // Bytes equal to the address, each taken for a frame start and refused for its
                      // length, arrive faster than one scan step a pass could drop them: the poll
                      // among them must still be seen.
                      Case{"PollAmidAddressLikeNoise", 100, Repeat(100, 50) + kPoll + Repeat(7, 30), {kAck}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ResponderRing, TheEchoOfItsOwnAckIsNotAnswered) {
    RingRun run(100);
    run.feed(kPoll + kAck + kPoll);
    EXPECT_EQ(run.answers, (std::vector<Bytes>{kAck, kAck}));
}

// The monitor shares FrameState and may leave a value the responder never sets itself.
TEST(ResponderRing, StateLeftByTheMonitorDoesNotStallIt) {
    for (const std::uint8_t left : {2, 3, 5}) {
        RingRun run(100);
        run.state.FrameState = left;
        run.feed(Bytes{200, 200, 200} + kPoll);
        EXPECT_EQ(run.answers, std::vector<Bytes>{kAck}) << int(left);
    }
}

TEST(ResponderRing, AddressIsReadEachTimeAndItsFailureEndsTheScan) {
    SharedData state;
    int reads = 0;
    ResponderRing ring(
        state, [&]() -> std::int32_t { return ++reads > 1 ? throw std::runtime_error("bad") : 100; }, [] {});
    ring.reset();
    ring.pass(5);  // read once, no match
    EXPECT_EQ(reads, 1);
    EXPECT_THROW(ring.pass(6), std::runtime_error);
}

}  // namespace
