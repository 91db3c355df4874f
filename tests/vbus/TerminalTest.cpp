// The program's pseudo-terminal: its link, the rate the host sets and the input nobody reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "serial/PosixLine.h"
#include "tests/support/TempFolder.h"
#include "vbus/Terminal.h"

namespace vbus {
namespace {

using testsupport::TempFolder;

std::string LinkTarget(const std::string& link) {
    char target[4096] = {};
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, n) : std::string();
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Bytes written to the master reach the slave's queue a moment later; waits until count are there.
int WaitForQueued(int slave, int count) {
    int waiting = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ioctl(slave, TIOCINQ, &waiting) == 0 && waiting < count &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd p{slave, POLLIN, 0};
        poll(&p, 1, 10);
    }
    return waiting;
}

TEST(TerminalTest, LinkIsMadeReplacedAndRemovedOnlyWhileItIsOurs) {
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    Terminal term;
    ASSERT_EQ(term.open(), std::nullopt);
    const std::string link = folder.file("bus");

    ASSERT_EQ(MakeLink(term.slavePath(), link), std::nullopt);
    EXPECT_EQ(LinkTarget(link), term.slavePath());
    // A stale link of an earlier bus is replaced in one step.
    ASSERT_EQ(MakeLink("/dev/null", link), std::nullopt);
    EXPECT_EQ(LinkTarget(link), "/dev/null");
    ASSERT_EQ(MakeLink(term.slavePath(), link), std::nullopt);

    // Another bus that took the path over keeps it.
    RemoveLink("/dev/pts/elsewhere", link);
    EXPECT_EQ(LinkTarget(link), term.slavePath());
    RemoveLink(term.slavePath(), link);
    EXPECT_FALSE(Exists(link));

    // A file that is not a link is never replaced.
    const std::string file = folder.file("file");
    std::ofstream(file) << "keep me";
    EXPECT_EQ(MakeLink(term.slavePath(), file), file + " exists and is not a symbolic link");
    std::string text;
    std::getline(std::ifstream(file), text);
    EXPECT_EQ(text, "keep me");
    EXPECT_NE(MakeLink(term.slavePath(), folder.file("missing/bus")), std::nullopt);
}

// The host sets its rate on the slave; the bus reads it back on the master.
TEST(TerminalTest, ReadsBackTheRateTheHostSet) {
    Terminal term;
    ASSERT_EQ(term.open(), std::nullopt);
    const int host = ::open(term.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(host, 0);
    for (const auto& [speed, rate] :
         {std::pair{B9600, 9600}, {B19200, 19200}, {B115200, 115200}, {B300, 300}}) {
        termios tio{};
        ASSERT_EQ(tcgetattr(host, &tio), 0);
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
        ASSERT_EQ(tcsetattr(host, TCSANOW, &tio), 0);
        EXPECT_EQ(term.hostRate(), rate);
    }
    ::close(host);
    EXPECT_EQ(serial::RateOfSpeed(B50), 0);
}

// Bytes nobody read through a whole interval are dropped; a host that read some keeps what follows.
TEST(TerminalTest, StaleInputIsDroppedOnlyWhenNothingWasRead) {
    Terminal term;
    ASSERT_EQ(term.open(), std::nullopt);
    StaleInputGuard guard(term.slave(), 100);
    const auto send = [&](const std::string& bytes) {
        ASSERT_EQ(::write(term.master(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        guard.wrote(bytes.size());
    };

    send("0123456789");
    ASSERT_EQ(WaitForQueued(term.slave(), 10), 10);
    guard.check(0);
    send("abcde");
    ASSERT_EQ(WaitForQueued(term.slave(), 15), 15);
    guard.check(50);  // within the interval: nothing is judged yet
    EXPECT_EQ(WaitForQueued(term.slave(), 15), 15);
    guard.check(100);
    int waiting = -1;
    ASSERT_EQ(ioctl(term.slave(), TIOCINQ, &waiting), 0);
    EXPECT_EQ(waiting, 0);

    // Now a slow reader: it takes a few bytes in each interval and loses none.
    send("ABCDEFGH");
    ASSERT_EQ(WaitForQueued(term.slave(), 8), 8);
    guard.check(200);
    char buffer[4];
    ASSERT_EQ(::read(term.slave(), buffer, 3), 3);
    send("IJ");
    ASSERT_EQ(WaitForQueued(term.slave(), 7), 7);
    guard.check(300);
    EXPECT_EQ(WaitForQueued(term.slave(), 7), 7);
}

TEST(TerminalTest, StopSignalsWaitOnlyInTheWait) {
    volatile sig_atomic_t stop = 0;
    sigset_t before;
    sigprocmask(SIG_SETMASK, nullptr, &before);
    const sigset_t waitMask = CatchStopSignals(stop);
    sigset_t now;
    sigprocmask(SIG_SETMASK, nullptr, &now);
    EXPECT_TRUE(sigismember(&now, SIGINT));
    EXPECT_TRUE(sigismember(&now, SIGTERM));
    EXPECT_FALSE(sigismember(&waitMask, SIGINT));
    EXPECT_FALSE(sigismember(&waitMask, SIGTERM));
    // A blocked SIGTERM waits until the wait lets it in, then sets stop.
    raise(SIGTERM);
    EXPECT_EQ(stop, 0);
    const timespec zero{};
    ppoll(nullptr, 0, &zero, &waitMask);
    EXPECT_EQ(stop, 1);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
}

}  // namespace
}  // namespace vbus
