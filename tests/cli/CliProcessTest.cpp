// The cctalk program as a real process against a device on a real pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "serial/NativeLine.h"
#include "tests/cli/ProgramRun.h"
#include "tests/serial/PtyPeer.h"
#include "tests/support/TempFolder.h"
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
    EXPECT_EQ(
        run.err.rfind("cctalk: cannot open serial port /dev/no-such-serial-device: no such device (", 0), 0u)
        << run.err;
    EXPECT_NE(run.err.find("'cctalk ports' lists the ports"), std::string::npos) << run.err;
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_TRUE(run.out.empty());
}

// What a mistyped line or a wrong file gets: the first line on stderr (or stdout for --help) says
// what is wrong in words, with the system's reason and the file's name.
TEST(CliProcess, MistakesAreSaidInOneLineOfWords) {
    const testsupport::TempFolder folder;
    const std::string missing = folder.file("x.cap");
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string line;  // the first line of the output that says it
    } cases[] = {
        {{"decode", missing}, 2, "cctalk: cannot read " + missing + ": No such file or directory"},
        {{"decode", folder.path()}, 2, "cctalk: cannot read " + folder.path() + ": Is a directory"},
        {{"run", folder.file("x.yaml")},
         2,
         "cctalk: cannot read " + folder.file("x.yaml") + ": No such file or directory"},
        {{"import", "--from", "sigrok", folder.file("x.sr"), "--channel", "D0", "--output", missing},
         2,
         "cctalk: cannot read " + folder.file("x.sr") + ": No such file or directory"},
        {{"import", "--from", "saleae", folder.file("x.csv"), "--output", missing},
         2,
         "cctalk: cannot read " + folder.file("x.csv") + ": No such file or directory"},
        {{"--port", "/etc/passwd", "send", "2", "254"},
         2,
         "cctalk: cannot open serial port /etc/passwd: not a serial port"},
        {{"--port", "/dev/null", "credits", "2"},
         2,
         "cctalk: cannot open serial port /dev/null: not a serial port"},
        {{"credits", "2", "--duration", "abc"}, 2, "cctalk: --duration takes seconds above 0, not 'abc'"},
        {{"bills", "2", "--duration", "0"}, 2, "cctalk: --duration takes seconds above 0, not '0'"},
        {{"credits", "2", "--count", "1.5"},
         2,
         "cctalk: --count takes a whole number of credits from 1, not '1.5'"},
        {{"credits", "2", "--interval", "0"},
         2,
         "cctalk: --interval takes milliseconds from 1 to 60000, not '0'"},
        {{"payout", "3", "5", "--timeout", "x"}, 2, "cctalk: --timeout takes seconds above 0, not 'x'"},
        {{"payout", "3", "5", "--timeout", "2e6"},
         2,
         "cctalk: --timeout takes at most 1000000 seconds, not '2e6'"},
        {{"credits", "0"}, 2, "cctalk: ADDRESS must be 1..255, not '0'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const ProgramRun run = RunProgram(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.line);
    }
    // Each command's help gives the addresses it takes.
    for (const auto& [command, range] : {std::pair{"credits", "ADDRESS: 1..255 "},
                                         {"payout", "ADDRESS: 1..255 "},
                                         {"info", "ADDRESS: 1..255 "},
                                         {"send", "ADDRESS: 0..255 "}}) {
        const ProgramRun help = RunProgram({command, "--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_NE(help.out.find(range), std::string::npos) << command << ": " << help.out;
    }
    EXPECT_FALSE(std::filesystem::exists(missing));  // no capture written half
}

TEST(CliProcess, PortHeldByAnotherProgramIsBusy) {
    PtyPeer device([](const std::vector<std::uint8_t>&) { return AckFrom(2); });
    ASSERT_TRUE(device.ok());
    const std::unique_ptr<serial::Line> holder = serial::MakeNativeLine(device.slavePath());
    ASSERT_TRUE(holder->open());
    const ProgramRun run = RunProgram({"--port", device.slavePath(), "send", "2", "254"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.rfind("cctalk: cannot open serial port " + device.slavePath() + ": busy (", 0), 0u)
        << run.err;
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
    EXPECT_EQ(run.err.rfind("cctalk: timeout: nothing answered at address 2; ", 0), 0u) << run.err;
}

TEST(CliProcess, LatencyReportsEveryPoll) {
    PtyPeer device([](const std::vector<std::uint8_t>&) { return AckFrom(2); });
    ASSERT_TRUE(device.ok());
    const ProgramRun run = RunProgram({"--port", device.slavePath(), "latency", "2", "--count", "20"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lines(run.out), 1);
    EXPECT_EQ(run.out.rfind("{\"count\":20,\"ok\":20,\"timeouts\":0,\"p50_ms\":", 0), 0u) << run.out;
}

// The whole way round: the program scans a virtual bus holding an 8-bit and a CRC-16 device.
TEST(CliProcess, ScanFindsDevicesInBothFormsOnTheVirtualBus) {
    const testsupport::TempFolder folder;
    const std::string link = folder.file("scan");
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
