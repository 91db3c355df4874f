#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "vbus/LineEngine.h"

namespace vbus {

// Plays a machine's controller on the bus: one frame every intervalMs, in a fixed round over the
// simulated devices at their default addresses, with a simple poll to pollAddress in every round.
// Nothing simulated answers at pollAddress, so the host can; its answer (or silence) is logged.
class MasterDriver {
public:
    using LogFn = std::function<void(double nowMs, const std::string& line)>;

    MasterDriver(LineEngine& engine, std::uint8_t pollAddress, double intervalMs, LogFn log);

    // Sends the next frame once its time has come.
    void tick(double nowMs);
    double nextTickMs() const { return m_nextMs; }
    // A good frame from the host that no device took.
    void hostFrame(const Bytes& frame, double endMs);

    int pollsSent() const { return m_pollsSent; }
    int pollsAnswered() const { return m_pollsAnswered; }

private:
    void closePoll(double nowMs);

    LineEngine& m_engine;
    std::uint8_t m_pollAddress;
    double m_intervalMs;
    LogFn m_log;
    double m_nextMs = 0;
    std::size_t m_step = 0;
    bool m_awaiting = false;
    int m_pollsSent = 0, m_pollsAnswered = 0;
    std::uint8_t m_lamps = 0;  // key presses mirrored onto the lamps, as a machine would
    std::uint16_t m_memoryCursor = 0;
};

}  // namespace vbus
