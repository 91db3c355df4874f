#include "cctalk/Crc16.h"

namespace cctalk {

namespace {

// The CRC of each byte value alone, so the bytes of a frame cost one look-up each: a listener
// hunting for frames on a noisy line checks the CRC at every position.
struct Crc16Table {
    std::uint16_t entries[256];
    constexpr Crc16Table() : entries{} {
        for (int byte = 0; byte < 256; ++byte) {
            std::uint16_t crc = static_cast<std::uint16_t>(byte << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
            entries[byte] = crc;
        }
    }
};
constexpr Crc16Table kCrc16Table;

}  // namespace

std::uint16_t Crc16Ccitt(const std::uint8_t* data, std::size_t count, std::uint16_t crc) {
    for (std::size_t i = 0; i < count; ++i)
        crc = static_cast<std::uint16_t>((crc << 8) ^ kCrc16Table.entries[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

std::uint16_t FrameCrc16(const std::uint8_t* bytes, std::size_t count) {
    if (count < 3) return Crc16Ccitt(bytes, count);
    std::uint16_t crc = Crc16Ccitt(bytes, 2);
    return Crc16Ccitt(bytes + 3, count - 3, crc);
}

bool FrameCrc16Holds(const std::uint8_t* bytes, std::size_t count) {
    if (count < 4) return false;
    const std::uint16_t crc = FrameCrc16(bytes, count);
    return bytes[2] == (crc & 0xFF) && bytes[count] == (crc >> 8);
}

}  // namespace cctalk
