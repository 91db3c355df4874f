// The control socket of a running cctalk-vbus, driven by its own control command, seen by a host
// through the cctalk program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/cli/ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "vbus/VbusProcess.h"

namespace vbus {
namespace {

// Runs a program to its end with its output caught.
testsupport::ProgramRun RunToEnd(const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), program);
    return testsupport::RunArgv(args);
}

TEST(VbusControlProcessTest, ACoinThroughTheControlSocketShowsInTheNextBufferRead) {
    const testsupport::TempFolder folder;
    const std::string link = folder.file("bus");
    const std::string control = link + ".control";
    VbusProcess bus(CCTALK_VBUS, {"--no-pace", "--quiet", "--credit-ms", "0", "--link", link});
    ASSERT_TRUE(bus.started()) << bus.error();

    // Unquoted words make one line; a quoted argument is a line of its own.
    auto run = RunToEnd(CCTALK_VBUS, {"control", "--control", control, "coin", "10", "3", "status 10"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "ok\nok coin@10 fault 0, master accept, enabled 0xFFFF, counter 1\n");

    run = RunToEnd(CCTALK_PROGRAM, {"--port", link, "send", "10", "229"});
    EXPECT_EQ(run.exitCode, 0);
    // Counter 1, then channel 3 on the default sorter path, and four empty results.
    EXPECT_EQ(run.out, "status 0x20 ack\nreply 1 11 10 0 1 3 0 0 0 0 0 0 0 0 0 230\n");

    // A line the bus cannot carry out: its answer, exit 1, and the bus goes on.
    run = RunToEnd(CCTALK_VBUS, {"control", "--control", control, "coin 3 1", "status 3"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
              "error: the device at 3 is a hopper, not a coin acceptor");
    run = RunToEnd(CCTALK_PROGRAM, {"--port", link, "send", "10", "254"});
    EXPECT_EQ(run.exitCode, 0);

    // The socket goes with the bus.
    EXPECT_EQ(bus.stop(), 0);
    EXPECT_NE(access(control.c_str(), F_OK), 0);
    run = RunToEnd(CCTALK_VBUS, {"control", "--control", control, "status 10"});
    EXPECT_EQ(run.exitCode, 1);
}

}  // namespace
}  // namespace vbus
