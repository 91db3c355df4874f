#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "vbus/devices/DeviceModel.h"

namespace vbus {

// Data memory of 8192 bytes, read and written in blocks addressed high byte first.
class SimulatedMemoryModule : public DeviceModel {
public:
    static constexpr std::size_t kSize = 8192;
    SimulatedMemoryModule(std::uint8_t address, unsigned seed);
    std::array<std::uint8_t, kSize>& memory() { return m_memory; }

protected:
    std::optional<Answer> handle(const Request& request, double nowMs) override;

private:
    std::array<std::uint8_t, kSize> m_memory{};
};

}  // namespace vbus
