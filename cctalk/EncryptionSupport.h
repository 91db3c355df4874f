#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "cctalk/PacketCipher.h"

namespace cctalk {

// The data of 111 "Request encryption support". The standard promises the command works in clear
// even where packet encryption is on, so a host can always learn what a device expects.
constexpr std::array<std::uint8_t, 6> kEncryptionSupportRequest{170, 85, 0, 0, 85, 170};

// The reply of 111: protocol level, command level, protocol key size, command key size, command
// block size, trusted mode, then three key bytes of the packet cipher and eight of DES (zeros
// outside trusted key exchange mode).
struct EncryptionSupport {
    std::uint8_t protocolLevel = 0;  // 0 none, 1 the 1.2 packet standard
    std::uint8_t commandLevel = 0;   // 0 none, 11..13 and 21 hopper ciphers, 101 DES, 102 AES, 103 3DES
    std::uint8_t protocolKeyBits = 0;
    std::uint8_t commandKeyBits = 0;
    std::uint8_t commandBlockBits = 0;
    bool trustedMode = false;  // 255: trusted key exchange mode, entered only at the device itself
    // The packet cipher's code as the reply carried it, when it was a valid one other than zeros.
    // Kept for talking to the device; like every code it is never shown.
    std::optional<EncryptionCode> reportedCode;
    // False when the reply was shorter than the 17 bytes of the standard (the fields missing read 0).
    bool complete = false;

    // "none", "ccTalk 1.2", or "level N" for a level the standard does not list.
    std::string protocolName() const;
    // "none", "CMF1-1", "CMF1-2", "CMF1-3", "CMF2-1", "DES", "AES", "3DES", "level N" for an unlisted
    // level, and "trusted_mode" whenever the device is in trusted key exchange mode.
    std::string commandName() const;
    // Whether talking to the device goes beyond what a six-digit code opens: command encryption of
    // any kind, or trusted key exchange mode.
    bool needsMakersKey() const { return commandLevel != 0 || trustedMode; }
    // The scheme in words for a sentence, e.g. "DES command encryption", "CMF1-2 hopper encryption",
    // "trusted key exchange mode"; empty when needsMakersKey() is false.
    std::string makersKeyScheme() const;
    // One line for people: "packet encryption ccTalk 1.2 (six-digit code), no command encryption".
    std::string words() const;
};

// Nothing for a reply shorter than its first two fields.
std::optional<EncryptionSupport> DecodeEncryptionSupport(const std::uint8_t* data, std::size_t count);

// The two flags of 163 "Test hopper"'s third register that concern encryption.
constexpr std::uint8_t kHopperIncorrectCipherKeyBit = 0x08;
constexpr std::uint8_t kHopperEncryptionEnabledBit = 0x10;
constexpr const char* kHopperIncorrectCipherKeyName = "incorrect cipher key";
constexpr const char* kHopperEncryptionEnabledName = "encryption enabled";

struct HopperCipherFlags {
    bool encryptionEnabled = false;   // the hopper wants a cipher key for every dispense
    bool incorrectCipherKey = false;  // the last dispense failed on a wrong key; cleared by a reset
};
HopperCipherFlags HopperCipherFlagsOf(std::uint8_t thirdRegister);

}  // namespace cctalk
