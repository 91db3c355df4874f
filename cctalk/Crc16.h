#pragma once

#include <cstddef>
#include <cstdint>

namespace cctalk {

// The 16-bit checksum form some devices (many bill validators) use instead of the 8-bit sum:
// CRC-16/CCITT, polynomial 0x1021, initial value 0, no reflection, over destination, length,
// header and data. The source position carries the CRC's low byte and the checksum position its
// high byte, so no source address travels in that form.
std::uint16_t Crc16Ccitt(const std::uint8_t* data, std::size_t count, std::uint16_t crc = 0);

// The CRC of a frame laid out as destination, length, (source), header, data: every byte of the
// first count bytes except position 2. count is the bytes before the checksum (4 + length).
std::uint16_t FrameCrc16(const std::uint8_t* bytes, std::size_t count);

// True when bytes[0 .. count] (count + 1 bytes, checksum last) holds a frame whose CRC in
// positions 2 and count checks.
bool FrameCrc16Holds(const std::uint8_t* bytes, std::size_t count);

}  // namespace cctalk
