/*
 * Models a lamp board as plain state: the host writes the outputs through handle(), while the
 * program reads them with outputs() and supplies the inputs.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "vbus/devices/DeviceModel.h"

namespace vbus {

// Ten latched output bytes (lamps) and two input bytes.
class SimulatedLampDriver : public DeviceModel {
public:
    SimulatedLampDriver(std::uint8_t address, unsigned seed);
    const std::array<std::uint8_t, 10>& outputs() const { return m_outputs; }
    // Both bytes change together and hold until the next call; low is answered first.
    void setInputs(std::uint8_t low, std::uint8_t high) { m_inputs = {low, high}; }
    std::string describe() const override;

protected:
    std::optional<Answer> handle(const Request& request, double nowMs) override;
    void reset(double nowMs) override;

private:
    std::array<std::uint8_t, 10> m_outputs{};
    std::array<std::uint8_t, 2> m_inputs{};
    std::uint8_t m_testMask = 0;
};

}  // namespace vbus
