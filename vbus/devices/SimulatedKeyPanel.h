#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "vbus/devices/DeviceModel.h"

namespace vbus {

// Key panel of eight keys: codes 9..16 when key 1..8 goes down, 137..144 when it comes up.
// With a script, its codes come one every intervalMs, over and over; without one, a random key
// goes down every intervalMs and comes up holdMs later.
class SimulatedKeyPanel : public DeviceModel {
public:
    static constexpr std::size_t kMaxPending = 32;
    SimulatedKeyPanel(std::uint8_t address, unsigned seed, double intervalMs, double holdMs,
                      std::vector<std::uint8_t> script);

protected:
    std::optional<Answer> handle(const Request& request, double nowMs) override;
    void reset(double nowMs) override;

private:
    void update(double nowMs);
    void push(std::uint8_t code);

    double m_intervalMs, m_holdMs;
    std::vector<std::uint8_t> m_script;
    std::size_t m_scriptPos = 0;
    double m_nextPressMs;
    double m_releaseAtMs = -1;
    std::uint8_t m_heldCode = 0;
    std::deque<std::uint8_t> m_pending;
};

}  // namespace vbus
