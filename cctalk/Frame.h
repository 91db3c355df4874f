#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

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
inline TCcFrame MakeRequest(std::uint8_t destination, Header header, const std::uint8_t* data = nullptr,
                            std::size_t count = 0) {
    return MakeRequest(destination, ToByte(header), data, count);
}

// How a frame's integrity travels: the 8-bit sum in the last byte, or CRC-16/CCITT split over the
// source position (low byte) and the last byte (high byte), as many bill validators expect.
enum class ChecksumForm : std::uint8_t { Sum8, Crc16 };

// Asks ParseFrame to accept either form, the 8-bit sum tried first: a listener on a mixed bus
// cannot know which form the next frame uses.
struct EitherForm {};
inline constexpr EitherForm kEitherForm{};

// The frame at the start of some bytes, read as far as they go. Bytes after the frame are not
// looked at, so a stream can be read frame by frame.
struct ParsedFrame {
    // Bytes the frame takes, checksum included (its length byte + 5); 0 before the length byte.
    std::size_t size = 0;
    // The bytes hold the frame to its checksum.
    bool whole = false;
    // The form whose checksum holds; none when the frame is not whole or holds in no form asked.
    std::optional<ChecksumForm> holds;
    std::uint8_t destination = 0;
    std::uint8_t length = 0;
    // The source address in the 8-bit form, the CRC's low byte in the CRC-16 form.
    std::uint8_t sourceOrCrcLow = 0;
    std::uint8_t header = 0;
    // The data bytes (as many as arrived while the frame is not whole).
    std::span<const std::uint8_t> data;

    // Whole, holding, and nothing after it: a single frame as a device or a reply reader wants it.
    bool exactly(std::span<const std::uint8_t> bytes) const { return whole && holds && size == bytes.size(); }
};

// Reads the frame at the start of bytes and checks it in the form given, or in either.
ParsedFrame ParseFrame(std::span<const std::uint8_t> bytes, ChecksumForm form);
ParsedFrame ParseFrame(std::span<const std::uint8_t> bytes, EitherForm);

// Puts the checksum in place over a frame whose last byte is its checksum position: the 8-bit sum
// last, or the CRC-16 with its low byte in the source's place and its high byte last.
void SealFrame(std::span<std::uint8_t> frame, ChecksumForm form);
// The same over the first Count bytes of a record, the checksum going at position Count.
void SealFrame(TCcFrame& frame, ChecksumForm form);

}  // namespace cctalk
