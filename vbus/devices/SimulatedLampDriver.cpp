/*
 * Holds the output pattern the host last latched and answers with the input bytes set from the
 * program side; requests with other headers are left unanswered here by returning nullopt.
 */
#include "vbus/devices/SimulatedLampDriver.h"

#include <algorithm>

#include "cctalk/Header.h"

namespace vbus {

using cctalk::Header;

SimulatedLampDriver::SimulatedLampDriver(std::uint8_t address, unsigned seed)
    : DeviceModel("lamps", address, MakeIdentity("Lamp Driver", "VB-LAMP80", 0x050001), seed) {}

std::optional<Answer> SimulatedLampDriver::handle(const Request& request, double) {
    const auto& d = request.data;
    switch (static_cast<Header>(request.header)) {
        case Header::LatchOutputLines:
            // The pattern is replaced whole or not at all: nine bytes get a Nak and the old lamps
            // stay.
            if (d.size() != m_outputs.size()) return Nak();
            std::copy(d.begin(), d.end(), m_outputs.begin());
            return Ack();
        case Header::TestOutputLines:
            if (d.size() != 1) return Nak();
            m_testMask = d[0];
            return Ack();
        case Header::ReadInputLines:
            return Ack({m_inputs[0], m_inputs[1]});
        default:
            return std::nullopt;
    }
}

// The inputs stay as they are, since they come from setInputs() and not from the host.
void SimulatedLampDriver::reset(double) {
    m_outputs.fill(0);
    m_testMask = 0;
}

std::string SimulatedLampDriver::describe() const {
    return "lamps " + HexText(Bytes(m_outputs.begin(), m_outputs.end()));
}

}  // namespace vbus
