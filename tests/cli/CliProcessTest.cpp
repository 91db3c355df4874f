// The cctalk program as a real process against a device on a real pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "serial/SerialPortLine.h"

#include "tests/cli/ProgramRun.h"
#include "tests/serial/PtyPeer.h"
#include "vbus/VbusProcess.h"

namespace {

using testsupport::AckFrom;
using testsupport::ProgramRun;
using testsupport::PtyPeer;
using testsupport::RunProgram;

int Lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(CliProcess, BadArgumentsExit2AndSendNothing) {
    PtyPeer device([](const std::vector<std::uint8_t>&) { return AckFrom(2); });
    ASSERT_TRUE(device.ok());
    const std::vector<std::vector<std::string>> cases = {
        {"--port", device.slavePath(), "send", "2", "300"},
        {"--port", device.slavePath(), "send", "2"},
        {"--port", device.slavePath(), "--speed", "9600", "send", "2", "254"},
    };
    for (const auto& args : cases) {
        const ProgramRun run = RunProgram(args);
        EXPECT_EQ(run.exitCode, 2) << args.back();
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_EQ(run.err.rfind("cctalk: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("usage:"), std::string::npos) << run.err;
    }
    EXPECT_TRUE(device.received().empty());
}

TEST(CliProcess, PortThatCannotBeOpenedExits2WithOneLine) {
    const ProgramRun run = RunProgram({"--port", "/dev/no-such-serial-device", "send", "2", "254"});
    EXPECT_EQ(run.exitCode, 2);
    // The reason the system gave, and what to do about it, on the one line.
    EXPECT_EQ(run.err.rfind("cctalk: cannot open serial port /dev/no-such-serial-device: no such device (", 0), 0u)
        << run.err;
    EXPECT_NE(run.err.find("'cctalk ports' lists the ports"), std::string::npos) << run.err;
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_TRUE(run.out.empty());
}

TEST(CliProcess, PortHeldByAnotherProgramIsBusy) {
    PtyPeer device([](const std::vector<std::uint8_t>&) { return AckFrom(2); });
    ASSERT_TRUE(device.ok());
    const std::unique_ptr<serial::Line> holder = serial::MakeSerialPortLine(device.slavePath());
    ASSERT_TRUE(holder->open());
    const ProgramRun run = RunProgram({"--port", device.slavePath(), "send", "2", "254"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.rfind("cctalk: cannot open serial port " + device.slavePath() + ": busy (", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("another program holds the port"), std::string::npos) << run.err;
    EXPECT_TRUE(device.received().empty());
}

TEST(CliProcess, SendGetsAnAck) {
    PtyPeer device([](const std::vector<std::uint8_t>& frame) {
        return frame[0] == 2 ? AckFrom(2) : std::vector<std::uint8_t>{};
    });
    ASSERT_TRUE(device.ok());
    const ProgramRun run = RunProgram({"--port", device.slavePath(), "--baud", "19200", "send", "2", "0xFE"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "status 0x20 ack\nreply 1 0 2 0 253\n");
    EXPECT_EQ(device.received(), (std::vector<std::uint8_t>{2, 0, 1, 254, 255}));
}

TEST(CliProcess, SilentDeviceTimesOut) {
    PtyPeer device([](const std::vector<std::uint8_t>&) { return std::vector<std::uint8_t>{}; });
    ASSERT_TRUE(device.ok());
    const ProgramRun run = RunProgram({"--port", device.slavePath(), "send", "2", "254"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, "status 0x90 timeout bad-address\n");
}

TEST(CliProcess, LatencyReportsEveryPoll) {
    PtyPeer device([](const std::vector<std::uint8_t>&) { return AckFrom(2); });
    ASSERT_TRUE(device.ok());
    const ProgramRun run = RunProgram({"--port", device.slavePath(), "latency", "2", "--count", "20"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lines(run.out), 1);
    EXPECT_EQ(run.out.rfind("{\"count\":20,\"ok\":20,\"p50_ms\":", 0), 0u) << run.out;
}

// The whole way round: the program scans a virtual bus holding an 8-bit and a CRC-16 device.
TEST(CliProcess, ScanFindsDevicesInBothFormsOnTheVirtualBus) {
    const std::string link = ::testing::TempDir() + "cctalk_scan_bus_" + std::to_string(getpid());
    vbus::VbusProcess bus(CCTALK_VBUS, {"--quiet", "--no-pace", "--link", link, "--only", "--device",
                                        "coin:10", "--device", "bill:41:crc16"});
    ASSERT_TRUE(bus.started()) << bus.error();
    const ProgramRun run = RunProgram({"--port", bus.link(), "scan", "--both"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    ASSERT_EQ(Lines(run.out), 4) << run.out;
    EXPECT_NE(run.out.find("\n10       sum8      Coin Acceptor   VBS           VB-COIN6"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\n41       crc16     Bill Validator  VBS           VB-BILL4"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("2 devices found in "), std::string::npos) << run.out;
    EXPECT_EQ(bus.stop(), 0);
}

}  // namespace
