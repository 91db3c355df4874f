// cctalk doctor against the virtual bus as real processes: each fault the bus can show is found
// by its check, with the verdict and exit code it should have.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "cli/CliApp.h"
#include "tests/cli/ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "vbus/VbusProcess.h"

namespace {

using testsupport::CliProcess;
using testsupport::ProgramRun;
using testsupport::RunProgram;

using testsupport::TempFolder;

// The verdict a check got in a JSON report, or "" when it is not there.
std::string VerdictOf(const std::string& json, const std::string& check) {
    const std::string key = "{\"name\":\"" + check + "\",\"verdict\":\"";
    const auto at = json.find(key);
    if (at == std::string::npos) return "";
    const auto start = at + key.size();
    return json.substr(start, json.find('"', start) - start);
}

TEST(DoctorAgainstVbus, EachFaultIsFoundByItsCheck) {
    struct Case {
        const char* what;
        std::vector<std::string> bus;
        std::vector<std::string> doctor;
        const char* check;
        const char* verdict;
        int exitCode;
        const char* detail;  // a piece of the report
    };
    const Case cases[] = {
        {"healthy", {"--device", "coin:2", "--device", "hopper:3"}, {}, "clash", "ok", 0, "\"baud\":9600"},
        {"wrong rate",
         {"--baud", "19200", "--device", "coin:2"},
         {"--baud", "9600"},
         "baud",
         "warn",
         0,
         "nothing answered at 9600 baud; devices answer at 19200 baud: address 2 (8-bit)"},
        {"no echo", {"--device", "coin:2", "--fault", "no-echo"}, {}, "echo", "fail", 1, "no echo: none of"},
        {"CRC-16 device",
         {"--device", "bill:40:crc16"},
         {},
         "checksum",
         "warn",
         0,
         "address 40 answers only the CRC-16 form"},
        {"clash",
         {"--device", "hopper:3", "--device", "hopper:3"},
         {},
         "clash",
         "fail",
         1,
         "answers to an address clash poll"},
        {"slow with gaps",
         {"--device", "coin:2", "--fault", "byte-gap:60", "--fault", "late:70"},
         {},
         "timing",
         "fail",
         1,
         "\"max_gap_ms\":6"},
    };
    const TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> busArgs{"--quiet", "--only", "--link", folder.file("faults")};
        busArgs.insert(busArgs.end(), c.bus.begin(), c.bus.end());
        vbus::VbusProcess bus(CCTALK_VBUS, busArgs);
        ASSERT_TRUE(bus.started()) << bus.error();
        std::vector<std::string> args{"doctor", "--port", bus.link(), "--format", "json"};
        args.insert(args.end(), c.doctor.begin(), c.doctor.end());
        const ProgramRun run = RunProgram(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_EQ(VerdictOf(run.out, c.check), c.verdict) << run.out;
        EXPECT_NE(run.out.find(c.detail), std::string::npos) << run.out;
        EXPECT_EQ(VerdictOf(run.out, "port"), "ok");
        EXPECT_EQ(bus.stop(), 0);
    }
}

// The bus goes away during the baud search: the checks made so far are printed, then why it ended.
TEST(DoctorAgainstVbus, APortThatVanishesEndsTheRunWithExitTwo) {
    const TempFolder folder;
    const std::string link = folder.file("gone");
    auto bus = std::make_unique<vbus::VbusProcess>(CCTALK_VBUS, std::vector<std::string>{"--link", link});
    ASSERT_TRUE(bus->started()) << bus->error();
    CliProcess cli({"doctor", "--port", link});
    for (;;) {
        const auto line = bus->readLine(20000);
        ASSERT_TRUE(line.has_value()) << "the bus saw no address poll";
        if (line->find("<- 0 0 1 253 ") != std::string::npos) break;
    }
    bus->stop(SIGKILL);
    unlink(link.c_str());  // a killed bus cannot remove its link
    const ProgramRun run = cli.wait(30000);
    EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
    EXPECT_EQ(run.out.rfind("port      ok       opened ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\necho      ok       all 5 bytes"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("\nbaud"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("is gone (device unplugged or closed); stopped after the 3 checks above"),
              std::string::npos)
        << run.err;
}

// With the JSON document on stdout, each check's line still comes as soon as that check is made,
// on stderr, while the slow checks after it run.
TEST(DoctorAgainstVbus, JsonRunShowsEachCheckAsItIsMade) {
    const TempFolder folder;
    vbus::VbusProcess bus(CCTALK_VBUS, {"--quiet", "--only", "--link", folder.file("slow"), "--device",
                                        "coin:2", "--fault", "late:150"});
    ASSERT_TRUE(bus.started()) << bus.error();
    CliProcess cli({"doctor", "--port", bus.link(), "--format", "json"});
    while (cli.running() && cli.errSoFar().find("\necho      ok ") == std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(cli.running()) << "the echo check was not shown before the run ended";
    const ProgramRun run = cli.wait(60000);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err.rfind("port      ok       opened ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("\ntiming    "), std::string::npos) << run.err;
    EXPECT_EQ(run.out.rfind("{\"baud\":9600,\"checks\":[", 0), 0u) << run.out;
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;  // one document, one line
    EXPECT_EQ(bus.stop(), 0);
}

TEST(DoctorCommandLine, BadValuesExitTwoNamingThem) {
    struct Case {
        std::vector<std::string> args;
        const char* err;
    };
    const Case cases[] = {
        {{"doctor", "--address", "0"},
         "--address takes 2 to 255 (0 reaches every device, 1 is the host's own), not '0'"},
        {{"doctor", "--address", "1"}, "not '1'"},
        {{"doctor", "--address", "256"}, "not '256'"},
        {{"--baud", "12345", "doctor"}, "unknown baud rate '12345'"},
        {{"doctor", "--baud", "fast"}, "unknown baud rate 'fast'"},
        {{"doctor", "--format", "xml"}, "--format takes text or json, not 'xml'"},
        {{"doctor", "--crc16"}, "--crc16 does not apply to doctor"},
        {{"doctor", "--port"}, "--port needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        std::ostringstream out, err;
        EXPECT_EQ(cli::RunCli(c.args, out, err), 2);
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
    }
}

TEST(DoctorCommandLine, APortThatCannotOpenExitsTwoWithItsReason) {
    const ProgramRun run = RunProgram({"doctor", "--port", "/dev/cctalk-no-such-port"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out.rfind("port      fail     cannot open /dev/cctalk-no-such-port", 0), 0u) << run.out;
    EXPECT_NE(run.err.find("cctalk: cannot open serial port /dev/cctalk-no-such-port"), std::string::npos);
}

}  // namespace
