#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cctalk {

// The six-digit code of the packet-level encryption many bill validators use (the one printed on
// the device), digits in the order they are printed. It has no text form on purpose: a code never
// appears in output or logs.
class EncryptionCode {
public:
    // Exactly six characters 0-9. Anything else gives nothing, with the reason in words in *why
    // (the words never quote the text given, which may be a mistyped code).
    static std::optional<EncryptionCode> parse(std::string_view text, std::string* why = nullptr);
    // The three bytes of 137 and of 111's key field: [d2|d1] [d4|d3] [d6|d5], one digit a nibble,
    // so 123456 is 0x21 0x43 0x65. Nothing when a nibble is above 9.
    static std::optional<EncryptionCode> fromBcd(const std::uint8_t* bytes);

    std::array<std::uint8_t, 3> bcd() const;
    // Digit i (0 = the first printed), 0 to 9.
    std::uint8_t digit(int i) const { return m_digits[static_cast<std::size_t>(i)]; }

    bool operator==(const EncryptionCode&) const = default;

private:
    std::array<std::uint8_t, 6> m_digits{};
};

// The cipher of "ccTalk Serial Protocol Encryption Standard 1.2" over a run of bytes, in place.
// Decrypt undoes Encrypt for every code and every length; an empty run stays empty.
void EncryptBytes(std::uint8_t* bytes, std::size_t count, const EncryptionCode& code);
void DecryptBytes(std::uint8_t* bytes, std::size_t count, const EncryptionCode& code);

// A whole frame in the CRC-16 form (destination, length, CRC low, header, data, CRC high): every
// byte from the first CRC byte on is enciphered; destination and length stay in clear so devices
// that do not share the code can still frame it. Frames shorter than three bytes are left alone.
void EncryptFrame(std::uint8_t* frame, std::size_t size, const EncryptionCode& code);
void DecryptFrame(std::uint8_t* frame, std::size_t size, const EncryptionCode& code);

}  // namespace cctalk
