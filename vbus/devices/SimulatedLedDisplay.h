#pragma once

#include <string>

#include "vbus/devices/DeviceModel.h"

namespace vbus {

// LED display fed whole pictures with header 233 (16, 10 or 2 bytes, by display type).
class SimulatedLedDisplay : public DeviceModel {
public:
    SimulatedLedDisplay(std::uint8_t address, unsigned seed);
    const Bytes& picture() const { return m_picture; }
    // The last picture as hexadecimal bytes, for the bus log.
    std::string pictureText() const;
    std::string describe() const override;

protected:
    std::optional<Answer> handle(const Request& request, double nowMs) override;

private:
    Bytes m_picture;
};

}  // namespace vbus
