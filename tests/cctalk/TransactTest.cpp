#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "cctalk/Transact.h"
#include "serial/FakeLine.h"

namespace cctalk {
namespace {

using Bytes = std::vector<std::uint8_t>;
using serial::FakeLine;

// A Sio whose port 0 is an open fake line that echoes.
class LinkFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sio.SioReset(port, 1024, 1024), 0); }
    FakeLine& fake() { return *static_cast<FakeLine*>(sio.line(port)); }
    TCcFrame run(const TCcFrame& request) {
        TCcFrame reply;
        reply.Bytes.fill(0xEE);  // whatever the caller's record held before must not show through
        Transact(link, request, reply);
        return reply;
    }

    serial::Sio sio{serial::FakeLineFactory()};
    std::uint8_t port = 0;
    Link link{sio, port};
};

TCcFrame Request(std::uint8_t destination, std::uint8_t header, const Bytes& data = {}) {
    return MakeRequest(destination, header, data.data(), data.size());
}

Bytes Head(const TCcFrame& f, std::size_t n) {
    return Bytes(f.Bytes.begin(), f.Bytes.begin() + n);
}

struct Case {
    const char* name;
    TCcFrame request;
    Bytes reply;       // scripted device answer (none when empty)
    double replyAtMs;  // when its first byte arrives
    std::uint16_t status;
    std::uint16_t count;
    Bytes replyHead;    // the returned Bytes begin with these
    double durationMs;  // virtual time the transaction takes
    Bytes sent;         // what went onto the line, checksum included
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

TCcFrame LyingLength() {
    TCcFrame f = Request(2, 254);
    f.Bytes[1] = 3;  // claims three data bytes, but Count says four bytes go out
    return f;
}

TCcFrame NothingToSend() {
    TCcFrame f = Request(2, 254);
    f.Count = 0;
    return f;
}

Bytes Zeros(std::size_t n) {
    return Bytes(n, 0);
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class TransactCases : public LinkFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(TransactCases, StatusCountBytesAndTime) {
    const Case& c = GetParam();
    if (!c.reply.empty()) fake().deliver(c.reply, c.replyAtMs);
    const TCcFrame before = c.request;

    const TCcFrame reply = run(c.request);

    EXPECT_EQ(reply.Status, c.status);
    EXPECT_EQ(reply.Count, c.count);
    EXPECT_EQ(Head(reply, c.replyHead.size()), c.replyHead);
    EXPECT_DOUBLE_EQ(fake().nowMs(), c.durationMs);
    EXPECT_EQ(fake().sent(), c.sent);
    // The request is left exactly as it was, no checksum written into it.
    EXPECT_EQ(c.request.Bytes, before.Bytes);
    EXPECT_EQ(c.request.Count, before.Count);
}

// Echo comes back at once; each empty read waits 10 ms (50 ms while collecting) unless a byte comes.
INSTANTIATE_TEST_SUITE_P(
    Transact, TransactCases,
    ::testing::Values(
        Case{"SimplePollAck",
             Request(2, 254),
             {1, 0, 2, 0, 253},
             2,
             lsAck,
             4,
             {1, 0, 2, 0, 253},
             2,
             {2, 0, 1, 254, 255}},
        Case{"AckWithData",
             Request(2, 246),
             {1, 3, 2, 0, 'A', 'B', 'C', 0x34},
             5,
             lsAck,
             7,
             {1, 3, 2, 0, 'A', 'B', 'C', 0x34},
             5,
             {2, 0, 1, 246, 7}},
        // 101 empty reads for the first byte and one more: the echoed source 1 sits at position 2.
        Case{"SilentDevice",
             Request(2, 254),
             {},
             0,
             lsTimeout | lsBadAddress,
             0,
             {2, 0, 1, 254, 255},
             1020,
             {2, 0, 1, 254, 255}},
        Case{"Nak",
             Request(2, 254),
             {1, 0, 2, 5, 248},
             2,
             lsNack,
             4,
             {1, 0, 2, 5, 248},
             2,
             {2, 0, 1, 254, 255}},
        Case{"Busy", Request(2, 254), {1, 0, 2, 6, 247}, 2, lsBusy, 4, {1, 0, 2, 6}, 2, {2, 0, 1, 254, 255}},
        Case{"WrongSource",
             Request(2, 254),
             {1, 0, 3, 0, 252},
             2,
             lsAck | lsBadAddress,
             4,
             {1, 0, 3, 0},
             2,
             {2, 0, 1, 254, 255}},
        Case{"BadChecksumStillJudgesHeader",
             Request(2, 254),
             {1, 0, 2, 0, 254},
             2,
             lsChecksum | lsAck,
             0,
             {1, 0, 2, 0, 254},
             2,
             {2, 0, 1, 254, 255}},
        // Three of five bytes, then 11 empty reads.
        Case{"ReplyBreaksOff",
             Request(2, 254),
             {1, 0, 2},
             2,
             lsTimeout | lsChecksum,
             0,
             {1, 0, 2, 254, 255},
             112,
             {2, 0, 1, 254, 255}},
        Case{"CollectingNoAnswer", Request(0, 253), {}, 0, lsTimeout, 0, Zeros(256), 1060, {0, 0, 1, 253, 2}},
        Case{"LyingLengthByte",
             LyingLength(),
             {1, 0, 2, 0, 253},
             2,
             lsAck,
             4,
             {1, 0, 2, 0, 253},
             2,
             {2, 3, 1, 254, 252}},
        Case{"CountZero", NothingToSend(), {}, 0, 0, 0, Zeros(262), 0, {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(LinkFixture, AddressPollCollectsTheAnswersUntilFiveSecondsOfQuiet) {
    fake().deliver({3}, 12);
    fake().deliver({7}, 28);
    const TCcFrame reply = run(Request(0, 253));
    EXPECT_EQ(reply.Status, 0);
    EXPECT_EQ(reply.Count, 1);
    EXPECT_EQ(Head(reply, 256), Concat({3, 7}, Zeros(254)));
    EXPECT_DOUBLE_EQ(fake().nowMs(), 28 + 101 * 50);
}

TEST_F(LinkFixture, CollectingKeepsTheFirst256BytesAndWaitsOutTheRest) {
    Bytes flood(300);
    for (std::size_t i = 0; i < flood.size(); ++i) flood[i] = static_cast<std::uint8_t>(i + 1);
    fake().deliver(flood, 10, 1);
    const TCcFrame reply = run(Request(5, 252));
    EXPECT_EQ(reply.Count, 1);
    EXPECT_EQ(Head(reply, 256), Bytes(flood.begin(), flood.begin() + 256));
    EXPECT_EQ(fake().pendingRx(), 0u);                      // the surplus was read, not left behind
    EXPECT_DOUBLE_EQ(fake().nowMs(), 10 + 299 + 101 * 50);  // quiet counted from the last byte
}

TEST_F(LinkFixture, CollectingEndsOnALineThatNeverGoesQuiet) {
    // A babbling device: a byte every millisecond, far longer than any test would wait.
    Bytes flood(100000);
    for (std::size_t i = 0; i < flood.size(); ++i) flood[i] = static_cast<std::uint8_t>(i + 1);
    fake().deliver(flood, 10, 1);
    const TCcFrame reply = run(Request(0, 253));
    EXPECT_EQ(reply.Count, 1);
    EXPECT_EQ(Head(reply, 256), Bytes(flood.begin(), flood.begin() + 256));
    // 256 kept and 256 dropped, then the read gives up.
    EXPECT_DOUBLE_EQ(fake().nowMs(), 10 + 511);
    EXPECT_EQ(fake().pendingRx(), flood.size() - 512);
}

TEST_F(LinkFixture, NoEchoFailsAfterHalfASecond) {
    fake().setEcho(false);
    fake().deliver({1, 0, 2, 0, 253}, 600);  // a reply too late to matter
    const TCcFrame reply = run(Request(2, 254));
    // Nothing came back, so the cleared area is judged: source 0, header 0.
    EXPECT_EQ(reply.Status, lsNoEcho | lsBadAddress | lsAck);
    EXPECT_EQ(reply.Count, 0);
    EXPECT_DOUBLE_EQ(fake().nowMs(), 510);
}

TEST_F(LinkFixture, CollisionInTheEchoFailsAtOnceWithoutReadingTheReply) {
    fake().corruptEchoAt(2);
    fake().deliver({1, 0, 2, 0, 253}, 2);
    const TCcFrame reply = run(Request(2, 254));
    EXPECT_EQ(reply.Status & lsNoEcho, lsNoEcho);
    EXPECT_EQ(reply.Status & lsAck, 0);  // position 3 holds the echoed header 254
    EXPECT_EQ(reply.Count, 0);
    EXPECT_EQ(fake().pendingRx(), 5u);
    EXPECT_DOUBLE_EQ(fake().nowMs(), 0);
}

TEST_F(LinkFixture, EchoedChecksumIsComparedToo) {
    fake().corruptEchoAt(4);
    const TCcFrame reply = run(Request(2, 254));
    EXPECT_EQ(reply.Status & lsNoEcho, lsNoEcho);
}

TEST_F(LinkFixture, StaleBytesAreClearedBeforeSending) {
    fake().deliver({1, 0, 2, 0, 253});  // left over from earlier traffic
    fake().deliver({1, 0, 2, 0, 253}, 2);
    const TCcFrame reply = run(Request(2, 254));
    EXPECT_EQ(reply.Status, lsAck);
    EXPECT_EQ(fake().pendingRx(), 0u);
}

TEST_F(LinkFixture, ByteJustAfterTheFirstByteTimeoutIsStoredButTheTimeoutStands) {
    fake().deliver({1, 0, 2, 0, 253}, 1010);  // arrives in the one read after the timeout
    const TCcFrame reply = run(Request(2, 254));
    EXPECT_EQ(reply.Status, lsTimeout | lsAck);
    EXPECT_EQ(reply.Count, 0);
    EXPECT_EQ(Head(reply, 5), (Bytes{1, 0, 2, 0, 253}));
}

TEST_F(LinkFixture, PortIsReadAtEachCall) {
    ASSERT_EQ(sio.SioReset(1, 1024, 1024), 0);
    port = 1;
    auto& first = *static_cast<FakeLine*>(sio.line(0));
    auto& second = *static_cast<FakeLine*>(sio.line(1));
    second.deliver({1, 0, 2, 0, 253}, 2);
    EXPECT_EQ(run(Request(2, 254)).Status, lsAck);
    EXPECT_TRUE(first.sent().empty());
    EXPECT_EQ(second.sent().size(), 5u);
}

TEST_F(LinkFixture, FramePeerRunsAWholeTransactionInVirtualTime) {
    fake().setFramePeer(
        [](const Bytes& frame) {
            return Bytes{1, 0, frame[0], 0, static_cast<std::uint8_t>(255 - frame[0])};
        },
        3.0);
    for (std::uint8_t address : {2, 40}) EXPECT_EQ(run(Request(address, 254)).Status, lsAck);
    EXPECT_DOUBLE_EQ(fake().nowMs(), 6.0);
}

}  // namespace
}  // namespace cctalk
