// The control socket of a running cctalk-vbus, driven by its own control command, seen by a host
// through the cctalk program.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/cli/ProgramRun.h"
#include "vbus/VbusProcess.h"

extern char** environ;

namespace vbus {
namespace {

// Runs a program to its end with its standard output caught; ended by its pid after 20 s.
testsupport::ProgramRun Run(const std::string& program, const std::vector<std::string>& args) {
    testsupport::ProgramRun run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return run;
    }
    char buffer[4096];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0) {
            ::kill(pid, SIGKILL);
            ADD_FAILURE() << program << " did not end";
            break;
        }
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        run.out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(VbusControlProcessTest, ACoinThroughTheControlSocketShowsInTheNextBufferRead) {
    const std::string link = "/tmp/cctalk-vbus-control-" + std::to_string(getpid());
    const std::string control = link + ".control";
    VbusProcess bus(CCTALK_VBUS, {"--no-pace", "--quiet", "--credit-ms", "0", "--link", link});
    ASSERT_TRUE(bus.started()) << bus.error();

    // Unquoted words make one line; a quoted argument is a line of its own.
    auto run = Run(CCTALK_VBUS, {"control", "--control", control, "coin", "10", "3", "status 10"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "ok\nok coin@10 fault 0, master accept, enabled 0xFFFF, counter 1\n");

    run = Run(CCTALK_PROGRAM, {"--port", link, "send", "10", "229"});
    EXPECT_EQ(run.exitCode, 0);
    // Counter 1, then channel 3 on the default sorter path, and four empty results.
    EXPECT_EQ(run.out, "status 0x20 ack\nreply 1 11 10 0 1 3 0 0 0 0 0 0 0 0 0 230\n");

    // A line the bus cannot carry out: its answer, exit 1, and the bus goes on.
    run = Run(CCTALK_VBUS, {"control", "--control", control, "coin 3 1", "status 3"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
              "error: the device at 3 is a hopper, not a coin acceptor");
    run = Run(CCTALK_PROGRAM, {"--port", link, "send", "10", "254"});
    EXPECT_EQ(run.exitCode, 0);

    // The socket goes with the bus.
    EXPECT_EQ(bus.stop(), 0);
    EXPECT_NE(access(control.c_str(), F_OK), 0);
    run = Run(CCTALK_VBUS, {"control", "--control", control, "status 10"});
    EXPECT_EQ(run.exitCode, 1);
}

}  // namespace
}  // namespace vbus
