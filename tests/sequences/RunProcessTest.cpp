// cctalk run as a real process against cctalk-vbus: the examples run green, and a run that is
// interrupted or loses its bus still writes its JUnit file.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/cli/ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "vbus/VbusProcess.h"

namespace {

using testsupport::CliProcess;
using testsupport::ProgramRun;
using testsupport::RunArgv;
using testsupport::RunProgram;
using testsupport::TempFolder;

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RunAgainstVbus, ExamplesRunGreen) {
    struct Example {
        const char* file;
        const char* summary;
    };
    const Example examples[] = {
        {"coin_acceptor.yaml", "4 passed, 0 failed\n"},
        {"hopper.yaml", "3 passed, 0 failed\n"},
        {"bill_validator.yaml", "4 passed, 0 failed\n"},
        {"service.yaml", "7 passed, 0 failed\n"},
    };
    const TempFolder folder;
    for (const Example& example : examples) {
        SCOPED_TRACE(example.file);
        const std::string control = folder.file("control"), junit = folder.file("junit.xml");
        vbus::VbusProcess bus(CCTALK_VBUS, {"--quiet", "--link", folder.file("link"), "--control", control,
                                            "--credit-ms", "0", "--bill-ms", "0"});
        ASSERT_TRUE(bus.started()) << bus.error();
        const ProgramRun run =
            RunProgram({"--port", bus.link(), "run", std::string(EXAMPLES_DIR) + "/" + example.file,
                        "--control", control, "--junit", junit});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        ASSERT_GE(run.out.size(), std::string(example.summary).size());
        EXPECT_EQ(run.out.substr(run.out.size() - std::string(example.summary).size()), example.summary)
            << run.out;
        const std::string xml = Slurp(junit);
        EXPECT_NE(xml.find("failures=\"0\" errors=\"0\" skipped=\"0\""), std::string::npos) << xml;
        std::remove(junit.c_str());
        EXPECT_EQ(bus.stop(), 0);
    }
}

// Ctrl+C during a long wait or a payout, or the bus going away (as an unplugged adapter does): the
// case that was running is an error, the rest are skipped, the JUnit file is written, and the run
// ends then rather than at the step's own deadline.
TEST(RunAgainstVbus, InterruptedOrLostRunStillWritesItsJUnitFile) {
    struct Case {
        const char* what;
        const char* second;    // the steps of the second case
        const char* underWay;  // the bus's log line that shows the second case running
        bool killBus;
        int exitCode;
        const char* error;
    };
    const char* repeat =
        "      - repeat: {times: 100000, steps: [{send: {address: 2, header: 254}}, {wait: 10}]}\n";
    const char* payout = "      - payout: {address: 3, coins: 200, within: 600}\n";
    const Case cases[] = {
        {"Ctrl+C in a wait", repeat, "<- 2 0 1 254", false, 130, "': interrupted"},
        {"bus killed in a wait", repeat, "<- 2 0 1 254", true, 2, "the serial port was lost"},
        {"Ctrl+C in a payout", payout, "<- 3 0 1 166", false, 130, "step 'payout 3 200': interrupted"},
        {"bus killed in a payout", payout, "<- 3 0 1 166", true, 2, "the serial port was lost"},
    };
    const TempFolder folder;
    const std::string file = folder.file("long.yaml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(file) << "name: long\ntests:\n"
                               "  - name: first\n    steps: [{send: {address: 2, header: 254}}]\n"
                               "  - name: second\n    steps:\n"
                            << c.second
                            << "  - name: third\n    steps: [{send: {address: 2, header: 254}}]\n";
        const std::string link = folder.file("gone"), junit = folder.file("junit.xml");
        auto bus = std::make_unique<vbus::VbusProcess>(
            CCTALK_VBUS, std::vector<std::string>{"--link", link, "--coin-ms", "300"});
        ASSERT_TRUE(bus->started()) << bus->error();
        CliProcess cli({"--port", link, "run", file, "--junit", junit});
        // The bus logs each request it answers; after the second such line the second case is running.
        int seen = 0;
        while (seen < 2) {
            const auto line = bus->readLine(20000);
            ASSERT_TRUE(line) << "the bus logged no " << c.underWay;
            if (line->find(c.underWay) != std::string::npos) ++seen;
        }
        if (c.killBus) {
            bus->stop(SIGKILL);
            bus.reset();
        } else {
            cli.signal(SIGINT);
        }
        const ProgramRun run = cli.wait(20000);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_NE(run.out.find("1 passed, 0 failed, 1 error, 1 skipped\n"), std::string::npos) << run.out;
        const std::string xml = Slurp(junit);
        EXPECT_NE(xml.find("tests=\"3\" failures=\"0\" errors=\"1\" skipped=\"1\""), std::string::npos)
            << xml;
        EXPECT_NE(xml.find("<error message=\"step '"), std::string::npos) << xml;
        EXPECT_NE(xml.find(c.error), std::string::npos) << xml;
        std::remove(junit.c_str());
    }
}

// A reader that closes the run's output early (head) costs neither the run nor its JUnit file.
TEST(RunAgainstVbus, AClosedOutputStillGetsItsJUnitFile) {
    const TempFolder folder;
    vbus::VbusProcess bus(CCTALK_VBUS, {"--quiet", "--link", folder.file("link")});
    ASSERT_TRUE(bus.started()) << bus.error();
    const std::string file = folder.file("five.yaml"), junit = folder.file("junit.xml");
    std::ofstream yaml(file);
    yaml << "name: five\ntests:\n";
    for (int i = 1; i <= 5; ++i)
        yaml << "  - name: case " << i << "\n    steps: [{send: {address: 2, header: 254}}, {wait: 100}]\n";
    yaml.close();
    // head leaves after the first line; the run goes on writing into the closed pipe.
    const ProgramRun run =
        RunArgv({"/bin/bash", "-c", "\"$0\" \"$@\" | head -1 >/dev/null; echo ${PIPESTATUS[0]}",
                 CCTALK_PROGRAM, "--port", bus.link(), "run", file, "--junit", junit});
    EXPECT_EQ(run.out, "0\n") << run.err;
    const std::string xml = Slurp(junit);
    EXPECT_NE(xml.find("tests=\"5\" failures=\"0\" errors=\"0\" skipped=\"0\""), std::string::npos) << xml;
    EXPECT_EQ(bus.stop(), 0);
}

TEST(RunAgainstVbus, BadFileOrUnwritableJUnitIsRefusedBeforeThePortOpens) {
    const TempFolder folder;
    const std::string file = folder.file("typo.yaml");
    std::ofstream(file)
        << "name: t\ntests:\n  - name: c\n    steps:\n      - send: {address: 2, header: 254}\n"
           "        expect: {stauts: ack}\n";
    // The port does not exist: a refusal that names it would mean the check came too late.
    const ProgramRun typo = RunProgram({"--port", "/nonexistent/tty", "run", file});
    EXPECT_EQ(typo.exitCode, 2);
    EXPECT_EQ(typo.err,
              "cctalk: " + file +
                  ":6:18: unknown key 'stauts' in expect (known: status, data, text, length, max_ms)\n");
    std::ofstream(file) << "name: t\ntests:\n  - name: c\n    steps: [{wait: 1}]\n";
    const ProgramRun junit =
        RunProgram({"--port", "/nonexistent/tty", "run", file, "--junit", "/nonexistent/dir/r.xml"});
    EXPECT_EQ(junit.exitCode, 2);
    EXPECT_EQ(junit.err,
              "cctalk: cannot write the JUnit file /nonexistent/dir/r.xml: No such file or directory\n");
    std::remove(file.c_str());
}

}  // namespace

// The code comes in with --var; a wrong one makes the info step fail rather than hang.
TEST(RunAgainstVbus, AnEncryptedDeviceRunsWithItsCode) {
    const TempFolder folder;
    vbus::VbusProcess bus(CCTALK_VBUS, {"--quiet", "--only", "--device", "bill:40:crc16:bnv=123456", "--link",
                                        folder.file("link")});
    ASSERT_TRUE(bus.started()) << bus.error();
    const std::string file = std::string(EXAMPLES_DIR) + "/encrypted_bill_validator.yaml";
    ProgramRun run =
        RunProgram({"--port", bus.link(), "run", file, "--var", "CODE=123456", "--format", "jsonl"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("encryption ccTalk 1.2/none"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("123456"), std::string::npos) << run.out;
    run = RunProgram({"--port", bus.link(), "run", file, "--var", "CODE=654321"});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_EQ(run.out.find("654321"), std::string::npos) << run.out;
}
