// cctalk monitor as a real process, listening on a real cctalk-vbus --traffic terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"
#include "vbus/VbusProcess.h"

extern char** environ;

namespace {

// A child whose standard output comes through a pipe, read line by line.
class Child {
public:
    // stderr goes to errPath when one is given.
    explicit Child(std::vector<std::string> argv, const std::string& errPath = {}) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (!errPath.empty())
            posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        if (posix_spawn(&m_pid, cargv[0], &actions, nullptr, cargv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_out = fds[0];
    }
    ~Child() {
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) close(m_out);
    }

    bool started() const { return m_pid > 0; }

    // The next line, waiting up to timeoutMs; false at the end or on time-out.
    bool readLine(std::string& line, int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto at = m_buffer.find('\n');
            if (at != std::string::npos) {
                line = m_buffer.substr(0, at);
                m_buffer.erase(0, at + 1);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) return false;
            pollfd pfd{m_out, POLLIN, 0};
            if (poll(&pfd, 1, static_cast<int>(left)) <= 0) continue;
            char chunk[4096];
            const ssize_t n = read(m_out, chunk, sizeof chunk);
            if (n <= 0) return false;
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Signals the child and collects the rest of its output and its exit code (-1 when it did
    // not exit by itself within timeoutMs).
    int stop(int signal, std::vector<std::string>& rest, int timeoutMs) {
        kill(m_pid, signal);
        return wait(rest, timeoutMs);
    }

    // As stop() without a signal: the child must end by itself.
    int wait(std::vector<std::string>& rest, int timeoutMs) {
        std::string line;
        while (readLine(line, timeoutMs)) rest.push_back(line);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            pollfd none{-1, 0, 0};
            poll(&none, 0, 5);
        }
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    bool m_reaped = false;
    std::string m_buffer;
};

}  // namespace

TEST(TrafficProcess, MonitorOnABusyBusPrintsNamedPairedFramesAndEndsCleanlyOnSigint) {
    const testsupport::TempFolder folder;
    vbus::VbusProcess bus(CCTALK_VBUS,
                          {"--traffic", "--interval", "20", "--quiet", "--link", folder.file("traffic")});
    ASSERT_TRUE(bus.started()) << bus.error();
    const std::string capture = folder.file("capture");

    Child monitor({CCTALK_PROGRAM, "--port", bus.link(), "--baud", "9600", "monitor", "--capture", capture});
    ASSERT_TRUE(monitor.started());
    std::vector<std::string> lines;
    bool pollSeen = false, pairedAck = false;
    std::string line;
    // Bounded by lines, not by time: the bus sends a frame every 20 ms.
    while (!(pollSeen && pairedAck) && lines.size() < 400 && monitor.readLine(line, 5000)) {
        lines.push_back(line);
        pollSeen = pollSeen || line.find(" -> 10  254 Simple poll  ok") != std::string::npos;
        pairedAck = pairedAck || (line.find("10 -> 1  0 ACK  ok  reply to #") != std::string::npos);
    }
    EXPECT_TRUE(pollSeen);
    EXPECT_TRUE(pairedAck);
    std::vector<std::string> rest;
    EXPECT_EQ(monitor.stop(SIGINT, rest, 5000), 0);
    lines.insert(lines.end(), rest.begin(), rest.end());

    // The capture is complete and decodes to exactly what was shown live.
    Child decode({CCTALK_PROGRAM, "decode", capture});
    std::vector<std::string> decoded;
    while (decode.readLine(line, 5000)) decoded.push_back(line);
    std::vector<std::string> none;
    EXPECT_EQ(decode.stop(0, none, 5000), 0);
    EXPECT_EQ(decoded, lines);
    std::remove(capture.c_str());
    EXPECT_EQ(bus.stop(), 0);
}

// A bus that vanishes (killed, as an unplugged adapter goes) ends the monitor: the capture is
// finished and decodes, stderr says the port is gone and when, and the exit code is 1.
TEST(TrafficProcess, MonitorEndsWithExit1WhenItsPortGoesAway) {
    const testsupport::TempFolder folder;
    const std::string link = folder.file("gone");
    vbus::VbusProcess bus(CCTALK_VBUS, {"--traffic", "--interval", "20", "--quiet", "--link", link});
    ASSERT_TRUE(bus.started()) << bus.error();
    const std::string capture = folder.file("capture");
    const std::string errPath = capture + ".err";

    const std::string pcap = capture + ".pcap";
    Child monitor({CCTALK_PROGRAM, "--port", bus.link(), "--baud", "9600", "monitor", "--capture", capture,
                   "--pcap", pcap},
                  errPath);
    ASSERT_TRUE(monitor.started());
    std::string line;
    ASSERT_TRUE(monitor.readLine(line, 5000)) << "the monitor heard nothing";
    bus.stop(SIGKILL);
    unlink(link.c_str());  // a killed bus cannot remove its link

    // No signal to the monitor: it must end by itself.
    std::vector<std::string> rest;
    EXPECT_EQ(monitor.wait(rest, 10000), 1);
    std::ifstream errIn(errPath);
    std::stringstream err;
    err << errIn.rdbuf();
    EXPECT_NE(err.str().find("cctalk: serial port " + link + " is gone (device unplugged or closed) after "),
              std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find(" s of monitoring, at "), std::string::npos) << err.str();

    Child decode({CCTALK_PROGRAM, "decode", capture});
    std::vector<std::string> decoded;
    while (decode.readLine(line, 5000)) decoded.push_back(line);
    std::vector<std::string> none;
    EXPECT_EQ(decode.stop(0, none, 5000), 0) << "the capture was not finished";
    EXPECT_FALSE(decoded.empty());
    // The pcap holds its head (24 bytes) and at least the first record, as the monitor printed it.
    std::ifstream pcapIn(pcap, std::ios::binary);
    std::stringstream pcapBytes;
    pcapBytes << pcapIn.rdbuf();
    EXPECT_EQ(pcapBytes.str().substr(0, 4), std::string("\xD4\xC3\xB2\xA1"));
    EXPECT_GT(pcapBytes.str().size(), 24u + 16u + 16u);
    for (const auto& path : {capture, errPath, pcap}) std::remove(path.c_str());
}
