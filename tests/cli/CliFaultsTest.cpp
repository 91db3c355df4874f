// The cctalk program against the virtual bus as real processes: every fault the bus can inject
// gives its exact status, and a bus that goes away mid-run ends the run with what it measured.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "tests/cli/ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "vbus/VbusProcess.h"

namespace {

using testsupport::CliProcess;
using testsupport::ProgramRun;
using testsupport::RunProgram;

using testsupport::TempFolder;

// A simple poll to the memory module at 2 under each fault; the status words follow from what the
// fault leaves in the reply area (an ACK read as echo, echo bytes where no reply came), and stderr
// says in words what a status without a good answer means.
TEST(CliAgainstVbus, EachFaultGivesItsExactStatus) {
    struct Case {
        const char* fault;
        const char* out;
        const char* err;
    };
    const char* noEcho = "cctalk: no echo: nothing loops the line back; is the bus interface connected?\n";
    const char* timeout =
        "cctalk: timeout: nothing answered at address 2; is the device powered, at this address and at this "
        "baud rate?\n";
    const Case cases[] = {
        {"no-echo", "status 0x24 no-echo ack\n", noEcho},
        {"corrupt-echo:4", "status 0x84 no-echo bad-address\n", noEcho},
        {"silent:2", "status 0x90 timeout bad-address\n", timeout},
        {"nak:254@2", "status 0x40 nack\nreply 1 0 2 5 248\n", ""},
        {"busy:254", "status 0x02 busy\nreply 1 0 2 6 247\n", ""},
        {"bad-checksum:1", "status 0x28 checksum ack\n",
         "cctalk: checksum: the reply does not add up; does the device use the other checksum form "
         "(--crc16)?\n"},
        {"break:254", "status 0x98 checksum timeout bad-address\n", timeout},
    };
    const TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        vbus::VbusProcess bus(CCTALK_VBUS,
                              {"--no-pace", "--quiet", "--link", folder.file("fault"), "--fault", c.fault});
        ASSERT_TRUE(bus.started()) << bus.error();
        const ProgramRun run = RunProgram({"--port", bus.link(), "send", "2", "254"});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(bus.stop(), 0);
    }
    // Without a fault the same poll succeeds, so the statuses above are the faults' doing.
    vbus::VbusProcess bus(CCTALK_VBUS, {"--no-pace", "--quiet", "--link", folder.file("fault")});
    ASSERT_TRUE(bus.started()) << bus.error();
    const ProgramRun run = RunProgram({"--port", bus.link(), "send", "2", "254"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "status 0x20 ack\nreply 1 0 2 0 253\n");
}

// A long latency run ends as soon as its bus is gone (killed, as an unplugged adapter vanishes), or
// when it is interrupted, and prints what it measured until then.
TEST(CliAgainstVbus, LatencyRunEndsWhenTheBusGoesOrOnASignal) {
    struct Case {
        const char* what;
        bool killBus;  // else the run itself gets SIGINT
        int exitCode;
        const char* stopped;
        const char* err;
    };
    const Case cases[] = {
        {"bus killed", true, 1, "port gone", "is gone (device unplugged or closed); stopped after "},
        {"Ctrl+C", false, 130, "interrupted", "cctalk: interrupted after "},
    };
    const TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string link = folder.file("gone");
        auto bus = std::make_unique<vbus::VbusProcess>(CCTALK_VBUS, std::vector<std::string>{"--link", link});
        ASSERT_TRUE(bus->started()) << bus->error();
        CliProcess cli({"--port", link, "latency", "2", "--count", "100000"});
        // The bus logs every poll it answers; a few of them and the run is well under way.
        int polls = 0;
        while (polls < 3) {
            const auto line = bus->readLine(20000);
            ASSERT_TRUE(line.has_value()) << "the bus saw no polls";
            if (line->find("<- 2 0 1 254 ") != std::string::npos) ++polls;
        }
        if (c.killBus) {
            bus->stop(SIGKILL);
            unlink(link.c_str());  // a killed bus cannot remove its link
        } else {
            cli.signal(SIGINT);
        }
        const ProgramRun run = cli.wait(20000);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.out.find("{\"count\":"), 0u) << run.out;
        EXPECT_NE(run.out.find(std::string(",\"requested\":100000,\"stopped\":\"") + c.stopped + "\"}\n"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        if (!c.killBus) {
            EXPECT_EQ(bus->stop(), 0);
        }
    }
}

// A payout whose bus is killed half-way ends at once, with the figures last read and the rest
// unknown, rather than polling a dead port until its timeout.
TEST(CliAgainstVbus, PayoutEndsAtOnceWhenTheBusGoes) {
    const TempFolder folder;
    auto bus = std::make_unique<vbus::VbusProcess>(
        CCTALK_VBUS, std::vector<std::string>{"--link", folder.file("bus"), "--coin-ms", "300"});
    ASSERT_TRUE(bus->started()) << bus->error();
    CliProcess cli({"--port", bus->link(), "payout", "3", "20", "--format", "jsonl", "--timeout", "600"});
    // Three status reads after the dispense and the payout is well under way.
    bool dispensed = false;
    int reads = 0;
    while (reads < 3) {
        const auto line = bus->readLine(20000);
        ASSERT_TRUE(line.has_value()) << "the bus saw no payout";
        dispensed = dispensed || line->find("<- 3 9 1 167 ") != std::string::npos;
        if (dispensed && line->find("<- 3 0 1 166 ") != std::string::npos) ++reads;
    }
    bus->stop(SIGKILL);
    const ProgramRun run = cli.wait(20000);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("  the serial port is gone\n"), std::string::npos) << run.err;
    const std::string last = run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1);
    EXPECT_TRUE(last.find(R"(,"remaining":0,"unknown":)") != std::string::npos &&
                last.find(R"(,"stopped":"port gone"})") != std::string::npos)
        << run.out;
}

}  // namespace
