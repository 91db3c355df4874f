#include "vbus/devices/SimulatedButtonReader.h"

#include "cctalk/Header.h"

namespace vbus {

std::uint8_t OneWireCrc(const std::uint8_t* data, std::size_t count) {
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t byte = data[i];
        for (int bit = 0; bit < 8; ++bit) {
            const bool mix = (crc ^ byte) & 1;
            crc >>= 1;
            if (mix) crc ^= 0x8C;
            byte >>= 1;
        }
    }
    return crc;
}

SimulatedButtonReader::SimulatedButtonReader(std::uint8_t address, unsigned seed)
    : DeviceModel("button", address, MakeIdentity("Dongle", "VB-1WIRE", 0x070001), seed) {
    m_keyId[0] = 0x01;  // family code of a plain serial-number button
    for (int i = 1; i < 7; ++i) m_keyId[i] = static_cast<std::uint8_t>(random()());
    m_keyId[7] = OneWireCrc(m_keyId.data(), 7);
}

std::optional<Answer> SimulatedButtonReader::handle(const Request& request, double) {
    if (!cctalk::Is(request.header, cctalk::Header::OneWireDallasButton)) return std::nullopt;
    return Ack(Bytes(m_keyId.begin(), m_keyId.end()));
}

}  // namespace vbus
