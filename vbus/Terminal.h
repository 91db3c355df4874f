#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <optional>
#include <string>

// The program's side of cctalk-vbus: the pseudo-terminal the host opens as its serial port, the
// link that names it, the rate the host set and the signals that end the bus.
namespace vbus {

// A pseudo-terminal in raw mode. The bus reads and writes the master; the host opens slavePath().
class Terminal {
public:
    Terminal() = default;
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Opens it; the error when it cannot be.
    std::optional<std::string> open();
    int master() const { return m_master; }
    int slave() const { return m_slave; }
    const std::string& slavePath() const { return m_slavePath; }
    // The rate the host set on its end; 0 when it cannot be read or is no rate we know.
    int hostRate() const;

private:
    int m_master = -1;
    int m_slave = -1;  // kept open so that reads on the master never fail while no host has it open
    std::string m_slavePath;
};

// A real serial port, raw, on which the bus plays the device side of a bus interface.
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens path at baud; the error when it is no serial port or cannot be set so.
    std::optional<std::string> open(const std::string& path, int baud);
    int fd() const { return m_fd; }
    // The rate the port runs at; 0 when it cannot be read.
    int rate() const;
    // Sets the port to rate once what was written at the old one has gone out; false when the
    // rate is none we know or the port refuses it.
    bool setRate(int rate);

private:
    int m_fd = -1;
};

// Points the symbolic link at target, replacing an older link of ours in one step; the error when
// the path holds something else or the link cannot be made.
std::optional<std::string> MakeLink(const std::string& target, const std::string& link);
// Removes the link unless it no longer points at target (another bus has taken the path over).
void RemoveLink(const std::string& target, const std::string& link);

// In master mode the bus talks whether or not a host has the terminal open. When nothing at all
// was read from the terminal through a whole check interval, there is no reader: a real port that
// is not open loses such bytes, so they are dropped here too, and a host that opens the port later
// does not get a burst of old frames. A host that reads, however slowly, keeps every byte.
class StaleInputGuard {
public:
    StaleInputGuard(int slave, double intervalMs) : m_slave(slave), m_intervalMs(intervalMs) {}

    void wrote(std::size_t count) { m_written += count; }
    void check(double nowMs);

private:
    int m_slave;
    double m_intervalMs;
    double m_nextMs = 0;
    long m_waitingBefore = 0;
    std::size_t m_written = 0;
};

// Blocks SIGINT and SIGTERM outside the wait and sets stop when one comes; the mask to wait with,
// which lets the two through even when whoever started the bus had them blocked (a bus that never
// hears SIGTERM never removes its link). SIGPIPE is ignored: a closed log or socket is no reason
// to stop.
sigset_t CatchStopSignals(volatile sig_atomic_t& stop);

}  // namespace vbus
