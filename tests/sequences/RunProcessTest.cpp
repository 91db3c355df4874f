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
#include "vbus/VbusProcess.h"

namespace {

using testsupport::CliProcess;
using testsupport::ProgramRun;
using testsupport::RunProgram;

std::string TempPath(const std::string& what) {
    return "/tmp/cctalk-run-" + what + "-" + std::to_string(getpid());
}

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
    };
    for (const Example& example : examples) {
        SCOPED_TRACE(example.file);
        const std::string control = TempPath("control"), junit = TempPath("junit") + ".xml";
        vbus::VbusProcess bus(CCTALK_VBUS, {"--quiet", "--link", TempPath("link"), "--control", control,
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

// Ctrl+C during a long wait, or the bus going away (as an unplugged adapter does): the case that
// was running is an error, the rest are skipped, the JUnit file is written.
TEST(RunAgainstVbus, InterruptedOrLostRunStillWritesItsJUnitFile) {
    struct Case {
        const char* what;
        bool killBus;
        int exitCode;
        const char* error;
    };
    const Case cases[] = {
        {"Ctrl+C", false, 130, "': interrupted"},
        {"bus killed", true, 2, "the serial port was lost"},
    };
    const std::string file = TempPath("long") + ".yaml";
    std::ofstream(file)
        << "name: long\ntests:\n"
           "  - name: first\n    steps: [{send: {address: 2, header: 254}}]\n"
           "  - name: second\n    steps:\n"
           "      - repeat: {times: 100000, steps: [{send: {address: 2, header: 254}}, {wait: 10}]}\n"
           "  - name: third\n    steps: [{send: {address: 2, header: 254}}]\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string link = TempPath("gone"), junit = TempPath("junit") + ".xml";
        auto bus = std::make_unique<vbus::VbusProcess>(CCTALK_VBUS, std::vector<std::string>{"--link", link});
        ASSERT_TRUE(bus->started()) << bus->error();
        CliProcess cli({"--port", link, "run", file, "--junit", junit});
        // The bus logs each poll it answers; after the second the run is in its long repeat.
        int polls = 0;
        while (polls < 2) {
            const auto line = bus->readLine(20000);
            ASSERT_TRUE(line) << "the bus logged no polls";
            if (line->find("<- 2 0 1 254") != std::string::npos) ++polls;
        }
        if (c.killBus) {
            bus->stop(SIGKILL);
            bus.reset();
        } else {
            cli.signal(SIGINT);
        }
        const ProgramRun run = cli.wait(20000);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        const std::string xml = Slurp(junit);
        EXPECT_NE(xml.find("tests=\"3\" failures=\"0\" errors=\"1\" skipped=\"1\""), std::string::npos)
            << xml;
        EXPECT_NE(xml.find("<error message=\"step '"), std::string::npos) << xml;
        EXPECT_NE(xml.find(c.error), std::string::npos) << xml;
        std::remove(junit.c_str());
    }
    std::remove(file.c_str());
}

TEST(RunAgainstVbus, BadFileOrUnwritableJUnitIsRefusedBeforeThePortOpens) {
    const std::string file = TempPath("typo") + ".yaml";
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
