#include <gtest/gtest.h>

#include <algorithm>

#include "tests/vbus/VbusTestSupport.h"
#include "vbus/LineEngine.h"
#include "vbus/MasterDriver.h"
#include "vbus/devices/SimulatedKeyPanel.h"
#include "vbus/devices/SimulatedLampDriver.h"

namespace vbus {
namespace {

using test::Ack;
using test::Rep;
using test::Req;

using test::Drain;
using test::Timed;

Bytes BytesOf(const std::vector<Timed>& timed) {
    Bytes bytes;
    for (const auto& t : timed) bytes.push_back(t.byte);
    return bytes;
}

// A small bus with a memory module at 2 and a log to look at.
class LineEngineTest : public ::testing::Test {
protected:
    void SetUp() override { m_bus.add(MakeDevice("memory", 2, 1)); }
    LineEngine& engine(bool paced, int baud = 9600) {
        m_engine = std::make_unique<LineEngine>(m_bus, LineSettings{baud, paced, 50.0});
        m_engine->setLog([this](double, const std::string& line) { m_log += line + "\n"; });
        return *m_engine;
    }
    Bus m_bus{1};
    std::unique_ptr<LineEngine> m_engine;
    std::string m_log;
};

TEST_F(LineEngineTest, PacedPollTakesTheLinesOwnTime) {
    for (int baud : {9600, 115200}) {
        SCOPED_TRACE(baud);
        LineEngine& e = engine(true, baud);
        e.hostBytes(Req(2, 254), 100.0);
        EXPECT_TRUE(e.takeDue(100.0).empty());
        const auto out = Drain(e);
        Bytes expected = Req(2, 254);
        const Bytes reply = Ack(2);
        expected.insert(expected.end(), reply.begin(), reply.end());
        ASSERT_EQ(BytesOf(out), expected);
        const double byteMs = 10000.0 / baud;
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(out[i].atMs, 100.0 + (i + 1) * byteMs, 1e-9) << "echo " << i;
            EXPECT_NEAR(out[5 + i].atMs, 100.0 + 5 * byteMs + 2.0 + (i + 1) * byteMs, 1e-9) << "reply " << i;
        }
    }
}

TEST_F(LineEngineTest, UnpacedEverythingAtOnce) {
    LineEngine& e = engine(false);
    e.hostBytes(Req(2, 254), 7.0);
    Bytes expected = Req(2, 254);
    const Bytes reply = Ack(2);
    expected.insert(expected.end(), reply.begin(), reply.end());
    EXPECT_EQ(e.takeDue(7.0), expected);
    EXPECT_EQ(e.nextDueMs(), LineEngine::kNever);
}

TEST_F(LineEngineTest, SilenceInsideAFrameDropsItsBytes) {
    LineEngine& e = engine(false);
    const Bytes poll = Req(2, 254);
    // Split with a short pause: still one frame.
    e.hostBytes({poll.data(), 2}, 0.0);
    e.hostBytes({poll.data() + 2, 3}, 40.0);
    EXPECT_EQ(BytesOf(Drain(e)).size(), 10u);
    // A frame that breaks off for longer than 50 ms is dropped, and the stray bytes after the
    // break do not swallow the next frame once the line has been quiet again.
    e.hostBytes({poll.data(), 2}, 100.0);
    e.hostBytes({poll.data() + 2, 3}, 160.0);
    EXPECT_EQ(BytesOf(Drain(e)), poll);  // echo only
    e.hostBytes(poll, 300.0);
    EXPECT_EQ(BytesOf(Drain(e)).size(), 10u);
    EXPECT_NE(m_log.find("broke off"), std::string::npos);
}

TEST_F(LineEngineTest, BadChecksumIsEchoedButNotAnswered) {
    LineEngine& e = engine(false);
    const Bytes bad{2, 0, 1, 254, 0};
    e.hostBytes(bad, 0.0);
    EXPECT_EQ(BytesOf(Drain(e)), bad);
    EXPECT_NE(m_log.find("bad checksum"), std::string::npos);
}

TEST_F(LineEngineTest, EchoFaults) {
    const Bytes poll = Req(2, 254);
    {
        m_bus.faults().noEcho = true;
        LineEngine& e = engine(true);
        e.hostBytes(poll, 0.0);
        const auto out = Drain(e);
        EXPECT_EQ(BytesOf(out), Ack(2));
        // The host's bytes still took their time on the line before the device answered.
        EXPECT_NEAR(out[0].atMs, 6 * 10000.0 / 9600 + 2.0, 1e-9);
    }
    {
        m_bus.faults() = {};
        m_bus.faults().corruptEchoAt = 4;
        LineEngine& e = engine(false);
        e.hostBytes(poll, 0.0);
        Bytes expected = poll;
        expected[4] = static_cast<std::uint8_t>(~expected[4]);
        const Bytes reply = Ack(2);
        expected.insert(expected.end(), reply.begin(), reply.end());
        EXPECT_EQ(BytesOf(Drain(e)), expected);
    }
}

// With the line's rate given, a host that followed a device's switch (113) to 19200 is heard by that
// device alone, and the line runs at 19200 for the exchange; a host at a rate nobody took is noise.
TEST(LineEngineRateTest, AHostThatFollowsASwitchIsHeardByTheSwitchedDeviceOnly) {
    Bus bus(1);
    bus.add(MakeDevice("memory", 2, 1)).setResponseDelayMs(0);
    bus.add(MakeDevice("memory", 3, 1)).setResponseDelayMs(0);
    LineSettings settings{9600, true, 50.0};
    settings.hostRateMatters = true;
    LineEngine engine(bus, settings);
    std::string log;
    engine.setLog([&](double, const std::string& line) { log += line + "\n"; });
    const auto exchange = [&](int hostRate, const Bytes& request) {
        engine.setHostRate(hostRate);
        engine.hostBytes(request, engine.lineFreeMs() + 100.0);
        return Drain(engine);
    };
    const Bytes toSwitch = Req(3, 113, {1, 2});
    EXPECT_EQ(BytesOf(exchange(9600, toSwitch)).size(), toSwitch.size() + Ack(3).size());

    const Bytes poll3 = Req(3, 254), poll2 = Req(2, 254);
    const auto followed = exchange(19200, poll3);
    Bytes expected = poll3;
    const Bytes ack = Ack(3);
    expected.insert(expected.end(), ack.begin(), ack.end());
    ASSERT_EQ(BytesOf(followed), expected);
    for (std::size_t i = 1; i < followed.size(); ++i) {
        if (i == poll3.size()) continue;  // the echo's end to the answer's first byte
        EXPECT_NEAR(followed[i].atMs - followed[i - 1].atMs, 10000.0 / 19200, 1e-9) << i;
    }
    EXPECT_EQ(BytesOf(exchange(19200, poll2)), poll2);  // still at 9600: deaf to it
    EXPECT_EQ(log.find("noise to the devices"), std::string::npos) << log;
    EXPECT_EQ(BytesOf(exchange(38400, poll3)), poll3);
    EXPECT_NE(log.find("<- host at 38400 baud on a 9600 baud line: noise to the devices"), std::string::npos)
        << log;
    EXPECT_EQ(BytesOf(exchange(9600, poll2)).size(), poll2.size() + Ack(2).size());
}

// A host that writes far faster than the line cannot make the queue for it grow without end: the
// oldest unsent bytes go, once logged; and a master with a tiny interval waits for the line.
TEST(LineEngineBoundTest, QueueStaysBoundedWhateverTheHostOrMasterDoes) {
    Bus bus;
    LineEngine engine(bus, LineSettings{});
    std::vector<std::string> logged;
    engine.setLog([&](double, const std::string& line) { logged.push_back(line); });
    const Bytes megabyte(1 << 20, 0x55);
    engine.hostBytes(megabyte, 0);
    EXPECT_EQ(engine.queuedBytes(), LineEngine::kMaxQueued);
    EXPECT_EQ(engine.droppedBytes(), megabyte.size() - LineEngine::kMaxQueued);
    engine.hostBytes(megabyte, 1);
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "output queue full: oldest unsent bytes dropped"), 1);

    Bus devices;
    AddDefaultDevices(devices, 1);
    LineEngine line(devices, LineSettings{});
    MasterDriver master(line, 100, 1.0, nullptr);
    std::size_t most = 0;
    for (double t = 0; t < 60'000; t += 1.0) {
        master.tick(t);
        line.takeDue(t);
        most = std::max(most, line.queuedBytes());
    }
    // A frame and its answer at most (the memory module's read answer is the longest), not a minute of them.
    EXPECT_LT(most, 300u);
    EXPECT_EQ(line.droppedBytes(), 0u);
    EXPECT_GT(master.pollsSent(), 60'000 / 6 / 50);  // still polling at the pace of the line
}

TEST(MasterDriverTest, PollsTheHostAndReportsItsAnswer) {
    Bus bus(1);
    bus.add(std::make_unique<SimulatedKeyPanel>(71, 1, 1.0, 0.5, std::vector<std::uint8_t>{9}));
    auto& lamps = static_cast<SimulatedLampDriver&>(bus.add(MakeDevice("lamps", 5, 1)));
    LineEngine engine(bus, LineSettings{9600, false, 50.0});
    std::string log;
    auto logLine = [&](double, const std::string& line) { log += line + "\n"; };
    engine.setLog(logLine);
    MasterDriver master(engine, 100, 10.0, logLine);
    engine.setUnansweredFrameHandler([&](const Bytes& frame, double at) { master.hostFrame(frame, at); });

    master.tick(0.0);
    EXPECT_EQ(engine.takeDue(0.0), Req(100, 254));
    engine.hostBytes(Rep(100, 0), 1.0);  // the host's responder answers
    EXPECT_EQ(master.pollsAnswered(), 1);
    EXPECT_NE(log.find("host answered the simple poll with ACK from address 100"), std::string::npos);

    for (double t = 10.0; t <= 70.0; t += 10.0) master.tick(t);
    EXPECT_EQ(master.pollsSent(), 2);
    EXPECT_EQ(master.pollsAnswered(), 1);
    EXPECT_NE(log.find("host at 100 did not answer"), std::string::npos);
    // The key panel's presses of key 1 came back lit on the lamp driver.
    EXPECT_EQ(lamps.outputs()[4], 0x01);
    EXPECT_NE(log.find("master 71 0 1 191"), std::string::npos);
}

}  // namespace
}  // namespace vbus
