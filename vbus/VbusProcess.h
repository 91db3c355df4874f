#pragma once

#include <signal.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace vbus {

// cctalk-vbus as a child process, for tests and benchmarks that need a real pseudo-terminal:
// started with the given arguments, known by its pid, ended by that pid.
class VbusProcess {
public:
    // Starts the program and waits (up to timeoutMs) for the link path it prints first.
    VbusProcess(const std::string& program, const std::vector<std::string>& args, int timeoutMs = 10000);
    ~VbusProcess();
    VbusProcess(const VbusProcess&) = delete;
    VbusProcess& operator=(const VbusProcess&) = delete;

    bool started() const { return !m_link.empty(); }
    const std::string& link() const { return m_link; }
    const std::string& error() const { return m_error; }
    pid_t pid() const { return m_pid; }

    // The next line of its log, waiting up to timeoutMs; nullopt at the end or on time-out.
    std::optional<std::string> readLine(int timeoutMs);
    // Sends the signal and waits up to timeoutMs for the program to end, killing it after that;
    // its exit status, or -1 when it did not exit normally by itself.
    int stop(int signal = SIGTERM, int timeoutMs = 10000);

private:
    // Reads the log until the program closes it by ending; false when timeoutMs passed first.
    bool awaitEnd(int timeoutMs);

    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_buffer;
    std::string m_link;
    std::string m_error;
};

}  // namespace vbus
