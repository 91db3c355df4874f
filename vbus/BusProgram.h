#pragma once

#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "vbus/ControlServer.h"
#include "vbus/Options.h"

// The running cctalk-vbus: the bus behind a terminal, its control socket, the replay and the
// master and traffic drivers, and the log of what a listener on the line hears.
namespace vbus {

class Bus;
class ReplayTable;

// The end of the line the bus plays on: the master of its pseudo-terminal, or a real port.
struct LineEnd {
    int fd = -1;                    // what the bus reads and writes
    int hostFd = -1;                // the host's end, when the bus holds it too; -1 otherwise
    std::string name;               // the path the host opens, for the banner
    std::function<int()> hostRate;  // the rate the host's side runs at; 0 unknown
    // A real port: its bus interface loops the devices' own bytes back to them, and it can vanish.
    bool real = false;
    // Sets the port's own rate (a real port follows the devices' switches); empty on a terminal,
    // whose host sets the rate.
    std::function<bool(int rate)> setRate;
};

class BusProgram {
public:
    BusProgram(const Options& options, Bus& bus);
    ~BusProgram();
    BusProgram(const BusProgram&) = delete;
    BusProgram& operator=(const BusProgram&) = delete;

    // Listens on the control socket, puts the devices on the bus and loads the replay; the error
    // (a usage error) when one of them cannot be.
    std::optional<std::string> start();
    // Writes the banner (its first line: first) and carries bytes between the line and the bus
    // until stop is set; the signals come through only while it waits with waitMask. 0 then, 1
    // when a real port went away (said on stderr).
    int run(const LineEnd& line, const std::string& first, volatile sig_atomic_t& stop,
            const sigset_t& waitMask);
    // The last frames heard and the drivers' summaries, once the link is gone.
    void finish();

    // Milliseconds since the program was made, the clock of the log and the line engine.
    double nowMs() const;

private:
    struct Loop;

    const Options& m_options;
    Bus& m_bus;
    ControlServer m_control;
    std::shared_ptr<ReplayTable> m_replay;
    std::unique_ptr<Loop> m_loop;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

// One log line straight to stdout; dropped rather than blocking when nobody drains a pipe.
void WriteLine(const std::string& line);

}  // namespace vbus
