#pragma once

#include <cstdint>
#include <vector>

#include "vbus/LineEngine.h"

namespace vbus {

// Plays a machine's controller that keeps the bus busy by itself, so a listener on the terminal
// hears both sides of a working machine: an address poll at start, then rounds of simple polls,
// credits read from the coin acceptor and the bill validator, key panel reads, lamp and display frames,
// hopper status and now and then a payout. One frame every intervalMs; the devices' answers (and the faults
// the bus was given) follow each one on the line.
class TrafficDriver {
public:
    TrafficDriver(LineEngine& engine, double intervalMs);

    // Sends the next frame once its time has come.
    void tick(double nowMs);
    double nextTickMs() const { return m_nextMs; }
    long long framesSent() const { return m_framesSent; }
    int coinsPaid() const { return m_payouts; }

private:
    Bytes nextFrame();

    LineEngine& m_engine;
    double m_intervalMs;
    double m_nextMs = 0;
    std::size_t m_step = 0;
    long long m_framesSent = 0;
    int m_payouts = 0;
    bool m_started = false;
    std::uint8_t m_lamps = 0;
    std::uint8_t m_coinEvents = 0;
    std::uint8_t m_credits = 0;  // credits seen since the last payout
};

}  // namespace vbus
