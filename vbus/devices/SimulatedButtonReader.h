#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vbus/devices/DeviceModel.h"

namespace vbus {

// A 1-wire button reader with one key on it: family code, six serial bytes, CRC.
class SimulatedButtonReader : public DeviceModel {
public:
    SimulatedButtonReader(std::uint8_t address, unsigned seed);
    const std::array<std::uint8_t, 8>& keyId() const { return m_keyId; }

protected:
    std::optional<Answer> handle(const Request& request, double nowMs) override;

private:
    std::array<std::uint8_t, 8> m_keyId{};
};

// The CRC of 1-wire ROM codes (polynomial x^8 + x^5 + x^4 + 1, reflected).
std::uint8_t OneWireCrc(const std::uint8_t* data, std::size_t count);

}  // namespace vbus
