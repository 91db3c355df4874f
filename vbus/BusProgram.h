#pragma once

#include <signal.h>

#include <chrono>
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
class Terminal;

class BusProgram {
public:
    BusProgram(const Options& options, Bus& bus);
    ~BusProgram();
    BusProgram(const BusProgram&) = delete;
    BusProgram& operator=(const BusProgram&) = delete;

    // Listens on the control socket, puts the devices on the bus and loads the replay; the error
    // (a usage error) when one of them cannot be.
    std::optional<std::string> start();
    // Writes the banner and carries bytes between the terminal and the bus until stop is set; the
    // signals come through only while it waits with waitMask.
    void run(Terminal& term, volatile sig_atomic_t& stop, const sigset_t& waitMask);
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
