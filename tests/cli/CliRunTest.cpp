#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "cli/CliRun.h"
#include "serial/FakeLine.h"

namespace cli {
namespace {

TEST(CliRun, StatusLineNamesEverySetFlagInOrder) {
    const std::pair<std::uint16_t, const char*> cases[] = {
        {0x00, "status 0x00 ok"},
        {0x20, "status 0x20 ack"},
        {0x90, "status 0x90 timeout bad-address"},
        {0x28, "status 0x28 checksum ack"},
        {0xFF, "status 0xFF not-ok busy no-echo checksum timeout ack nack bad-address"},
    };
    for (const auto& [status, line] : cases) EXPECT_EQ(StatusLine(status), line);
}

TEST(CliRun, PercentileByNearestRank) {
    std::vector<double> values;
    for (int i = 1; i <= 100; ++i) values.push_back(i);
    EXPECT_EQ(Percentile(values, 50), 50);
    EXPECT_EQ(Percentile(values, 99), 99);
    EXPECT_EQ(Percentile(values, 100), 100);
    EXPECT_EQ(Percentile({7.0}, 50), 7.0);
    EXPECT_EQ(Percentile({1.0, 2.0, 3.0}, 90), 3.0);
}

class CliOnFakeLine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(OpenPort(sio, port, 5)); }
    serial::FakeLine& fake() { return *static_cast<serial::FakeLine*>(sio.line(port)); }
    int send(std::uint8_t address, std::uint8_t header, std::vector<std::uint8_t> data = {}) {
        CliCommand command;
        command.kind = CliCommand::Kind::Send;
        command.address = address;
        command.header = header;
        command.data = std::move(data);
        out.str("");
        return RunSend(link, command, out);
    }

    serial::Sio sio{serial::FakeLineFactory()};
    std::uint8_t port = 0;
    cctalk::Link link{sio, port};
    std::ostringstream out, err;
};

TEST_F(CliOnFakeLine, OpensThePortAsTheWindowDoes) {
    EXPECT_EQ(fake().baudRate(), 9600);
    EXPECT_EQ(fake().dataBits(), 8);
    EXPECT_TRUE(fake().dtr());
    EXPECT_TRUE(fake().rts());
}

TEST_F(CliOnFakeLine, SendPrintsStatusAndReplyAndJudgesIt) {
    fake().deliver({1, 2, 2, 0, 0xAA, 0xBB, 0x96}, 2);
    EXPECT_EQ(send(2, 245, {7}), 0);
    EXPECT_EQ(out.str(), "status 0x20 ack\nreply 1 2 2 0 170 187 150\n");
    EXPECT_EQ(fake().sent(), (std::vector<std::uint8_t>{2, 1, 1, 245, 7, 0}));

    // A good frame whose header is none of ACK, NAK and BUSY: no flag, yet no success either.
    fake().deliver({1, 0, 2, 3, 250}, 2);
    EXPECT_EQ(send(2, 254), 1);
    EXPECT_EQ(out.str(), "status 0x00 header 3\nreply 1 0 2 3 250\n");

    EXPECT_EQ(send(2, 254), 1);  // silent
    EXPECT_EQ(out.str(), "status 0x90 timeout bad-address\n");

    fake().deliver({1, 0, 3, 0, 252}, 2);
    EXPECT_EQ(send(2, 254), 1);  // ACK from the wrong device is no success
    EXPECT_EQ(out.str(), "status 0xA0 ack bad-address\nreply 1 0 3 0 252\n");

    fake().deliver({1, 0, 2, 5, 248}, 2);
    EXPECT_EQ(send(2, 254), 1);
    EXPECT_EQ(out.str(), "status 0x40 nack\nreply 1 0 2 5 248\n");
}

TEST_F(CliOnFakeLine, CollectingSendShowsTheBytesReceived) {
    fake().deliver({3}, 12);
    fake().deliver({7}, 28);
    EXPECT_EQ(send(0, 253), 0);
    EXPECT_EQ(out.str(), "status 0x00 ok\nreply 3 7\n");

    EXPECT_EQ(send(0, 253), 1);
    EXPECT_EQ(out.str(), "status 0x10 timeout\n");

    fake().deliver({0}, 12);  // a byte came, though it reads like the zeros after the answers
    EXPECT_EQ(send(0, 252), 0);
    EXPECT_EQ(out.str(), "status 0x00 ok\n");
}

TEST_F(CliOnFakeLine, LatencyPrintsOneJsonLine) {
    fake().setFramePeer([](const std::vector<std::uint8_t>& f) {
        return f[0] == 2 ? std::vector<std::uint8_t>{1, 0, 2, 0, 253} : std::vector<std::uint8_t>{};
    });
    CliCommand command;
    command.kind = CliCommand::Kind::Latency;
    command.address = 2;
    command.count = 5;
    EXPECT_EQ(RunLatency(link, command, out, err), 0);
    const std::regex json(
        R"(\{"count":5,"ok":5,"timeouts":0,"p50_ms":[0-9.]+,"p90_ms":[0-9.]+,"p99_ms":[0-9.]+,"max_ms":[0-9.]+,)"
        R"("mean_ms":[0-9.]+\}\n)");
    EXPECT_TRUE(std::regex_match(out.str(), json)) << out.str();

    out.str("");
    // Nobody there: the waits are no latencies.
    command.address = 3;
    command.count = 2;
    EXPECT_EQ(RunLatency(link, command, out, err), 1);
    EXPECT_EQ(out.str(), R"({"count":2,"ok":0,"timeouts":2,"p50_ms":null,"p90_ms":null,"p99_ms":null,)"
                         R"("max_ms":null,"mean_ms":null})"
                         "\n");

    // One answered in two: the figures are that one poll's alone, however long the other waited.
    int polls = 0;
    fake().setFramePeer(
        [&](const std::vector<std::uint8_t>&) {
            return ++polls % 2 ? std::vector<std::uint8_t>{1, 0, 2, 0, 253} : std::vector<std::uint8_t>{};
        },
        5.0);
    out.str("");
    command.address = 2;
    EXPECT_EQ(RunLatency(link, command, out, err, nullptr, [this] { return fake().nowMs(); }), 1);
    std::smatch figures;
    const std::string line = out.str();
    ASSERT_TRUE(std::regex_search(
        line, figures,
        std::regex(R"("timeouts":1,"p50_ms":([0-9.]+),.*"max_ms":([0-9.]+),"mean_ms":([0-9.]+)})")))
        << line;
    EXPECT_EQ(figures[1], figures[2]);
    EXPECT_EQ(figures[1], figures[3]);
    EXPECT_LT(std::stod(figures[2]), 100.0) << line;
}

// A run stops at the first poll after its port has gone, or when it is told to, and reports the
// polls done so far instead of failing on for the rest of its count.
TEST_F(CliOnFakeLine, LatencyStopsEarlyWithTheResultSoFar) {
    CliCommand command;
    command.kind = CliCommand::Kind::Latency;
    command.address = 2;
    command.count = 100000;
    int polls = 0;
    StopFlag stop = 0;
    auto answerUntil = [&](int lastAnswered, bool unplug) {
        polls = 0;
        fake().setFramePeer([&, lastAnswered, unplug](const std::vector<std::uint8_t>&) {
            if (++polls <= lastAnswered) return std::vector<std::uint8_t>{1, 0, 2, 0, 253};
            if (unplug)
                fake().close();  // the adapter is pulled out during this poll
            else
                stop = 1;  // Ctrl+C during this poll, which still gets its answer
            return unplug ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>{1, 0, 2, 0, 253};
        });
    };

    answerUntil(3, true);
    EXPECT_EQ(RunLatency(link, command, out, err, &stop), 1);
    EXPECT_EQ(polls, 4);
    const std::regex gone(
        R"(\{"count":4,"ok":3,"timeouts":1,"p50_ms":[0-9.]+,"p90_ms":[0-9.]+,"p99_ms":[0-9.]+,"max_ms":[0-9.]+,)"
        R"("mean_ms":[0-9.]+,"requested":100000,"stopped":"port gone"\}\n)");
    EXPECT_TRUE(std::regex_match(out.str(), gone)) << out.str();
    EXPECT_EQ(err.str(),
              "cctalk: serial port COM1 is gone (device unplugged or closed); stopped after 4 of "
              "100000 polls\n");

    ASSERT_TRUE(OpenPort(sio, port, 5));
    out.str("");
    err.str("");
    answerUntil(2, false);
    EXPECT_EQ(RunLatency(link, command, out, err, &stop), 130);
    EXPECT_EQ(polls, 3);
    EXPECT_NE(out.str().find(R"({"count":3,"ok":3,)"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find(R"("requested":100000,"stopped":"interrupted"})"), std::string::npos)
        << out.str();
    EXPECT_EQ(err.str(), "cctalk: interrupted after 3 of 100000 polls\n");

    // Told to stop before the first poll: no durations, so no figures either.
    out.str("");
    EXPECT_EQ(RunLatency(link, command, out, err, &stop), 130);
    EXPECT_EQ(out.str(), R"({"count":0,"ok":0,"timeouts":0,"p50_ms":null,"p90_ms":null,"p99_ms":null,)"
                         R"("max_ms":null,"mean_ms":null,"requested":100000,"stopped":"interrupted"})"
                         "\n");
}

}  // namespace
}  // namespace cli
