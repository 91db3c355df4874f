/*
 * Stores each accepted picture as raw bytes, without interpreting them, and gives them back as
 * text for display in logs and descriptions.
 */
#include "vbus/devices/SimulatedLedDisplay.h"

#include "cctalk/Header.h"

namespace vbus {

using cctalk::Header;
using cctalk::Is;

SimulatedLedDisplay::SimulatedLedDisplay(std::uint8_t address, unsigned seed)
    : DeviceModel("display", address, MakeIdentity("Display", "VB-LED6", 0x640001), seed) {}

std::optional<Answer> SimulatedLedDisplay::handle(const Request& request, double) {
    if (!Is(request.header, Header::LatchOutputLines)) return std::nullopt;
    const auto n = request.data.size();
    // Any other length leaves the previous picture in place.
    if (n != 16 && n != 10 && n != 2) return Nak();
    m_picture.assign(request.data.begin(), request.data.end());
    return Ack();
}

std::string SimulatedLedDisplay::pictureText() const {
    return HexText(m_picture);
}

std::string SimulatedLedDisplay::describe() const {
    // Empty means no picture has been accepted yet, as every accepted length is above zero.
    return m_picture.empty() ? std::string() : "picture " + pictureText();
}

}  // namespace vbus
