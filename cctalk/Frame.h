#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cctalk/Header.h"

namespace cctalk {

// One ccTalk message as it travels: destination, N, source, header, N data bytes, checksum.
struct TCcFrame {
    std::array<std::uint8_t, 262> Bytes{};
    std::uint16_t Count = 0;   // bytes before the checksum
    std::uint16_t Status = 0;  // a LinkStatus in a returned record
};

// Flags of the 16-bit link status word.
enum LinkStatus : std::uint16_t {
    lsNotOk = 0x01,
    lsBusy = 0x02,
    lsNoEcho = 0x04,
    lsChecksum = 0x08,
    lsTimeout = 0x10,
    lsAck = 0x20,
    lsNack = 0x40,
    lsBadAddress = 0x80,
};

// Reply headers.
constexpr std::uint8_t kHeaderAck = ToByte(Header::Ack);
constexpr std::uint8_t kHeaderNak = ToByte(Header::Nak);
constexpr std::uint8_t kHeaderBusy = ToByte(Header::Busy);

// The console's own bus address, the source of every request.
constexpr std::uint8_t kHostAddress = 1;

// The simple 8-bit checksum: the value that makes the bytes and it add up to 0 modulo 256.
inline std::uint8_t Checksum(const std::uint8_t* data, std::size_t count) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum = static_cast<std::uint8_t>(sum + data[i]);
    return static_cast<std::uint8_t>(0 - sum);
}

// A request frame: destination, N, source 1, header, data; Count = 4 + N.
TCcFrame MakeRequest(std::uint8_t destination, std::uint8_t header, const std::uint8_t* data = nullptr,
                     std::size_t count = 0);

}  // namespace cctalk
