// Devices without timing of their own: memory, counters, the button reader, lamps and the display.
#include <algorithm>
#include <cstdio>

#include "vbus/Devices.h"

namespace vbus {

namespace {

std::string Hex(const Bytes& bytes) {
    std::string text;
    char buffer[4];
    for (auto b : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X ", b);
        text += buffer;
    }
    if (!text.empty()) text.pop_back();
    return text;
}

}  // namespace

MemoryModule::MemoryModule(std::uint8_t address, unsigned seed)
    : DeviceModel("memory", address, MakeIdentity("Memory", "VB-MEM8K", 0x020001), seed) {}

std::optional<Answer> MemoryModule::handle(const Request& request, double) {
    const auto& d = request.data;
    switch (request.header) {
        case 216:
            // Persistent memory, 64 blocks of 128 bytes both ways: 8192 bytes.
            return Ack({2, 64, 128, 64, 128});
        case 215: {
            if (d.size() != 3) return Nak();
            const std::size_t start = d[0] * 256u + d[1], count = d[2];
            if (start + count > kSize) return Nak();
            return Ack(Bytes(m_memory.begin() + start, m_memory.begin() + start + count));
        }
        case 214: {
            if (d.size() < 2) return Nak();
            const std::size_t start = d[0] * 256u + d[1], count = d.size() - 2;
            if (start + count > kSize) return Nak();
            std::copy(d.begin() + 2, d.end(), m_memory.begin() + start);
            return Ack();
        }
        default:
            return std::nullopt;
    }
}

LampDriver::LampDriver(std::uint8_t address, unsigned seed)
    : DeviceModel("lamps", address, MakeIdentity("Lamp Driver", "VB-LAMP80", 0x050001), seed) {}

std::optional<Answer> LampDriver::handle(const Request& request, double) {
    const auto& d = request.data;
    switch (request.header) {
        case 233:
            if (d.size() != m_outputs.size()) return Nak();
            std::copy(d.begin(), d.end(), m_outputs.begin());
            return Ack();
        case 238:
            if (d.size() != 1) return Nak();
            m_testMask = d[0];
            return Ack();
        case 237:
            return Ack({m_inputs[0], m_inputs[1]});
        default:
            return std::nullopt;
    }
}

void LampDriver::reset(double) {
    m_outputs.fill(0);
    m_testMask = 0;
}

std::string LampDriver::describe() const {
    return "lamps " + Hex(Bytes(m_outputs.begin(), m_outputs.end()));
}

CounterBank::CounterBank(std::uint8_t address, unsigned seed)
    : DeviceModel("counters", address, MakeIdentity("Meter", "VB-METER8", 0x060001), seed) {}

std::optional<Answer> CounterBank::handle(const Request& request, double) {
    const auto& d = request.data;
    switch (request.header) {
        case 30:
            if (d.size() != m_counters.size()) return Nak();
            for (std::size_t i = 0; i < m_counters.size(); ++i) m_counters[i] += d[i];
            return Ack();
        case 31: {
            Bytes data;
            for (int k = 0; k < 4; ++k) {
                auto bytes = LowFirst(m_counters[k], 4);
                data.insert(data.end(), bytes.begin(), bytes.end());
            }
            return Ack(std::move(data));
        }
        default:
            return std::nullopt;
    }
}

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

ButtonReader::ButtonReader(std::uint8_t address, unsigned seed)
    : DeviceModel("button", address, MakeIdentity("Dongle", "VB-1WIRE", 0x070001), seed) {
    m_keyId[0] = 0x01;  // family code of a plain serial-number button
    for (int i = 1; i < 7; ++i) m_keyId[i] = static_cast<std::uint8_t>(random()());
    m_keyId[7] = OneWireCrc(m_keyId.data(), 7);
}

std::optional<Answer> ButtonReader::handle(const Request& request, double) {
    if (request.header != 20) return std::nullopt;
    return Ack(Bytes(m_keyId.begin(), m_keyId.end()));
}

LedDisplay::LedDisplay(std::uint8_t address, unsigned seed)
    : DeviceModel("display", address, MakeIdentity("Display", "VB-LED6", 0x640001), seed) {}

std::optional<Answer> LedDisplay::handle(const Request& request, double) {
    if (request.header != 233) return std::nullopt;
    const auto n = request.data.size();
    if (n != 16 && n != 10 && n != 2) return Nak();
    m_picture.assign(request.data.begin(), request.data.end());
    return Ack();
}

std::string LedDisplay::pictureText() const {
    return Hex(m_picture);
}

std::string LedDisplay::describe() const {
    return m_picture.empty() ? std::string() : "picture " + pictureText();
}

}  // namespace vbus
