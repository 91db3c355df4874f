#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "vbus/devices/DeviceModel.h"

namespace vbus {

// Eight electromechanical counters; the first four can be read back.
class SimulatedCounterBank : public DeviceModel {
public:
    SimulatedCounterBank(std::uint8_t address, unsigned seed);
    const std::array<std::uint32_t, 8>& counters() const { return m_counters; }

protected:
    std::optional<Answer> handle(const Request& request, double nowMs) override;

private:
    std::array<std::uint32_t, 8> m_counters{};
};

}  // namespace vbus
