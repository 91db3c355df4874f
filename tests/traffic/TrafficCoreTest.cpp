// The Qt-free traffic core: the collector on the link observer (console transactions on the fake
// line, bytes the monitor hands over), the row store's cap, the filter and the capture round trip.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cctalk/Transact.h"
#include "serial/FakeLine.h"
#include "tests/support/TempFolder.h"
#include "traffic/RowText.h"
#include "traffic/TrafficCollector.h"
#include "traffic/TrafficFilter.h"

namespace traffic {
namespace {

using Bytes = std::vector<std::uint8_t>;
using serial::FakeLine;

// The texts of every stored row, one line each, columns joined by " | ".
std::vector<std::string> Rows(const TrafficStore& store) {
    std::vector<std::string> rows;
    for (std::uint64_t seq = store.firstSeq(); seq < store.endSeq(); ++seq) {
        std::string line;
        for (int c = 0; c < static_cast<int>(Column::Count); ++c) {
            if (c) line += " | ";
            line += CellText(store.row(seq), seq, static_cast<Column>(c));
        }
        rows.push_back(line);
    }
    return rows;
}

Bytes WithChecksum(Bytes frame) {
    std::uint8_t sum = 0;
    for (std::uint8_t b : frame) sum = static_cast<std::uint8_t>(sum + b);
    frame.push_back(static_cast<std::uint8_t>(0 - sum));
    return frame;
}

// The console's link on a fake line whose clock is the collector's clock.
class ConsoleOnFakeLine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sio.SioReset(port, 1024, 1024), 0);
        link.observer = &collector;
    }
    FakeLine& fake() { return *static_cast<FakeLine*>(sio.line(port)); }
    std::uint16_t send(std::uint8_t destination, std::uint8_t header, const Bytes& data = {}) {
        cctalk::TCcFrame reply;
        cctalk::Transact(link, cctalk::MakeRequest(destination, header, data.data(), data.size()), reply);
        return reply.Status;
    }

    serial::Sio sio{serial::FakeLineFactory()};
    std::uint8_t port = 0;
    cctalk::Link link{sio, port};
    TrafficCollector collector{[this] { return fake().nowMs(); }};
};

struct TransactionCase {
    const char* name;
    Bytes reply;  // the device's answer (none: silent)
    bool corruptEcho;
    std::vector<std::string> rows;
};

TEST_F(ConsoleOnFakeLine, ATransactionAppearsAsSentRequestAndItsReply) {
    const TransactionCase cases[] = {
        {"ack",
         {1, 0, 2, 0, 253},
         false,
         {"0 | 0.000 | sent | 1 -> 2 | 254 Simple poll |  | ok |  | ",
          "1 | 0.002 |  | 2 -> 1 | 0 ACK |  | ok |  | #0 in 2.0 ms"}},
        {"nak",
         {1, 0, 2, 5, 248},
         false,
         {"0 | 0.000 | sent | 1 -> 2 | 254 Simple poll |  | ok |  | ",
          "1 | 0.002 |  | 2 -> 1 | 5 NAK |  | ok | NAK | #0 in 2.0 ms"}},
        {"silent",
         {},
         false,
         {"0 | 0.000 | sent | 1 -> 2 | 254 Simple poll |  | ok |  | ",
          "1 | 1.000 |  | 1 -> 2 | 254 Simple poll |  |  | unanswered | #0"}},
        {"echo spoilt",
         {1, 0, 2, 0, 253},
         true,
         // the reply stays unread in the queue, so the request went unanswered as far as the line shows
         {"0 | 0.000 | sent | 1 -> 2 | 254 Simple poll |  | ok | echo | ",
          "1 | 1.000 |  | 1 -> 2 | 254 Simple poll |  |  | unanswered | #0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        collector.clear();
        fake().setFramePeer([&](const Bytes&) { return c.reply; });
        if (c.corruptEcho) fake().corruptEchoAt(fake().sent().size() + 2);
        send(2, 254);
        fake().advanceMs(1500);  // lets a reply window pass
        collector.collect();
        EXPECT_EQ(Rows(collector.store()), c.rows);
    }
}

// The bus monitor's side: bytes heard in ticks, as a machine's controller polls three devices.
class HeardTraffic : public ::testing::Test {
protected:
    void hear(const Bytes& bytes) {
        collector.heard(bytes.data(), bytes.size());
        nowMs += 10;
    }
    // A request from the host and, unless the device is silent, its ACK reply a tick later.
    void poll(std::uint8_t address, std::uint8_t header, bool answered = true) {
        hear(WithChecksum({address, 0, 1, header}));
        if (answered) hear(WithChecksum({1, 0, address, 0}));
    }

    double nowMs = 0;
    TrafficCollector collector{[this] { return nowMs; }, 5000};
};

TEST_F(HeardTraffic, FilterByAddressHeaderAndSimplePolls) {
    poll(2, 254);
    poll(3, 254);
    poll(40, 245);
    poll(7, 254, false);
    nowMs += 2000;
    hear(WithChecksum({1, 0, 3, 5}));  // a NAK nobody asked for
    collector.collect();
    ASSERT_EQ(collector.store().size(), 9u);  // 3 requests + 3 replies, poll of 7, its unanswered, the NAK

    const struct {
        const char* address;
        const char* header;
        bool hidePolls;
        std::vector<std::uint64_t> rows;
    } cases[] = {
        {"", "", false, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"3", "", false, {2, 3, 8}},  // source or destination
        {" 7 ", "", false, {6, 7}},
        {"", "245", false, {4, 5}},  // the request and its reply
        {"", "254", false, {0, 1, 2, 3, 6, 7}},
        {"", "", true, {4, 5, 7, 8}},  // the unanswered poll and the NAK are failures: they stay
        {"3", "", true, {8}},
        {"x", "300", false, {0, 1, 2, 3, 4, 5, 6, 7, 8}},  // not a number 0..255: no condition
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + "/" + c.header + (c.hidePolls ? "/hide" : ""));
        TrafficFilter filter;
        filter.address = TrafficFilter::ParseField(c.address);
        filter.header = TrafficFilter::ParseField(c.header);
        filter.hideSimplePolls = c.hidePolls;
        std::vector<std::uint64_t> rows;
        FilterRows(collector.store(), filter, 0, rows);
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_F(HeardTraffic, FailuresCarryTheirWord) {
    hear(WithChecksum({2, 0, 1, 254}));
    hear(WithChecksum({1, 0, 2, 6}));  // BUSY
    Bytes bad = WithChecksum({3, 0, 1, 254});
    bad.back() ^= 1;
    hear(bad);
    hear(WithChecksum({2, 0, 1, 254}));  // a good frame right after the bad one
    hear({4, 0, 1});                     // cut short
    nowMs += 2000;
    collector.collect();
    std::vector<std::string> states;
    for (std::uint64_t seq = 0; seq < collector.store().endSeq(); ++seq)
        states.push_back(CellText(collector.store().row(seq), seq, Column::State));
    EXPECT_EQ(states, (std::vector<std::string>{"", "BUSY", "bad", "", "partial", "unanswered"}));
    EXPECT_TRUE(IsFailure(collector.store().row(2).row));
    EXPECT_FALSE(IsFailure(collector.store().row(0).row));
}

TEST_F(HeardTraffic, RowsOfCutAndSkippedBytesShowThemInHex) {
    hear({4, 0, 1});  // cut short by the silence before the next read
    nowMs += 500;
    // A frame that fails its checksum and a stray byte, then a good frame: passed over, as one run.
    Bytes noise = WithChecksum({7, 0, 1, 254});
    noise.back() ^= 1;
    noise.push_back(0x33);
    const Bytes good = WithChecksum({2, 0, 1, 254});
    noise.insert(noise.end(), good.begin(), good.end());
    hear(noise);
    nowMs += 2000;
    collector.collect();
    std::vector<std::string> rows;
    for (std::uint64_t seq = 0; seq < 3; ++seq)
        rows.push_back(CellText(collector.store().row(seq), seq, Column::State) + ": " +
                       CellText(collector.store().row(seq), seq, Column::Data));
    EXPECT_EQ(rows, (std::vector<std::string>{"partial: 04 00 01", "skipped: 07 00 01 FE FB 33", ": "}));
}

TEST_F(HeardTraffic, APinIsNeverShown) {
    hear(WithChecksum({10, 4, 1, 218, 0x12, 0x34, 0x56, 0x78}));
    nowMs += 2000;
    collector.collect();
    EXPECT_EQ(CellText(collector.store().row(0), 0, Column::Data), "hidden");
    // Cut short, its data is starred, and so is the byte that may be half a CRC over it.
    hear({10, 4, 1, 218, 0x12, 0x34});
    nowMs += 2000;
    collector.collect();
    const std::uint64_t last = collector.store().endSeq() - 1;
    EXPECT_EQ(CellText(collector.store().row(last), last, Column::Data), "0A 04 * DA * *");
}

TEST_F(HeardTraffic, HeardLatencyIsShownOnlyToTheReadInterval) {
    // Request and reply in one read carry no trace of the time between them.
    Bytes both = WithChecksum({2, 0, 1, 254});
    const Bytes reply = WithChecksum({1, 0, 2, 0});
    both.insert(both.end(), reply.begin(), reply.end());
    hear(both);
    poll(3, 254);  // the reply a read later
    hear(WithChecksum({4, 0, 1, 254}));
    nowMs += 24;  // two reads and a bit: the monitor's reads wander around their interval
    hear(WithChecksum({1, 0, 4, 0}));
    collector.collect();
    std::vector<std::string> answers;
    for (std::uint64_t seq = 1; seq < collector.store().endSeq(); seq += 2)
        answers.push_back(CellText(collector.store().row(seq), seq, Column::Answers));
    EXPECT_EQ(answers, (std::vector<std::string>{"#0 in < 10 ms", "#2 in 10 ms", "#4 in 30 ms"}));

    collector.clear();
    collector.setHeardStepMs(50);
    poll(5, 254);
    collector.collect();
    EXPECT_EQ(CellText(collector.store().row(1), 1, Column::Answers), "#0 in < 50 ms");
}

TEST_F(HeardTraffic, HeldRowsWaitAndComeOnRelease) {
    poll(2, 254);
    collector.collect();
    collector.setHeld(true);
    poll(3, 254);
    EXPECT_EQ(collector.collect(), 0u);
    EXPECT_EQ(collector.store().size(), 2u);
    collector.setHeld(false);
    EXPECT_EQ(collector.store().size(), 4u);
    EXPECT_EQ(CellText(collector.store().row(3), 3, Column::Answers).rfind("#2 in", 0), 0u);
}

TEST_F(HeardTraffic, TheCapDropsTheOldestRowsAChunkAtATime) {
    // Cap 5000: row 5000 drops the chunk of rows 0..4095, row 9096 the chunk of rows 4096..8191.
    const TrafficStore& store = collector.store();
    for (int i = 0; i < 5000; ++i) {
        poll(static_cast<std::uint8_t>(2 + i % 200), 254);
        ASSERT_LE(store.size(), 5000u);
        if (i % 100 == 0) collector.collect();
    }
    collector.collect();
    EXPECT_EQ(store.endSeq(), 10000u);
    EXPECT_EQ(store.firstSeq(), 8192u);
    EXPECT_EQ(store.size(), 1808u);
    // Row 8192 is the request of poll 4096 (address 2 + 4096 % 200); its reply still names it.
    EXPECT_EQ(CellText(store.row(8192), 8192, Column::Route), "1 -> 98");
    EXPECT_EQ(CellText(store.row(8193), 8193, Column::Answers), "#8192 in 10 ms");
    EXPECT_EQ(CellText(store.row(9999), 9999, Column::Route), "201 -> 1");
    EXPECT_LT(store.memoryBytes(), TrafficStore::kChunkRows * (sizeof(TrafficRow) + 16));
}

TEST_F(HeardTraffic, CaptureRoundTripShowsTheSameRows) {
    poll(2, 254);
    poll(40, 246);
    hear(WithChecksum({1, 4, 40, 0, 'B', 'i', 'l', 'l'}));  // a reply with text nobody asked for
    hear({5, 2});                                           // and a frame cut short
    nowMs += 500;
    collector.collect();
    const auto live = Rows(collector.store());
    ASSERT_EQ(live.size(), 6u);

    const testsupport::TempFolder folder;
    const std::string path = folder.file("traffic-core.cap");
    std::string error;
    ASSERT_TRUE(collector.saveCapture(path, error)) << error;
    collector.clear();
    poll(9, 254);  // something else in the table, which the capture replaces
    collector.collect();
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(collector.openCapture(in, error)) << error;
    EXPECT_EQ(Rows(collector.store()), live);
    in.close();  // Windows removes no file that is open
}

TEST_F(HeardTraffic, AFileThatIsNoWholeCaptureLeavesTheRowsAsTheyWere) {
    poll(2, 254);
    collector.collect();
    const auto before = Rows(collector.store());
    std::ostringstream whole;
    {
        const testsupport::TempFolder folder;
        const std::string path = folder.file("traffic-cut.cap");
        std::string error;
        ASSERT_TRUE(collector.saveCapture(path, error));
        std::ifstream in(path, std::ios::binary);
        whole << in.rdbuf();
        in.close();
    }
    const std::string cut = whole.str().substr(0, whole.str().size() - 2);
    for (const std::string& text : {std::string("hello, not a capture"), cut, std::string()}) {
        std::istringstream in(text);
        std::string error;
        EXPECT_FALSE(collector.openCapture(in, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(Rows(collector.store()), before);
    }
}

}  // namespace
}  // namespace traffic
