#include "cctalk/PacketCipher.h"

namespace cctalk {

namespace {

constexpr std::size_t kCodeDigits = 6;

// The fixed parameters of the 1.2 standard: which bit of each byte feeds the ring's incoming bit
// (chosen per byte by position and the second digit), how many one-bit turns the ring makes, and
// the constant mixed with the last digit to flip the bits that pass from byte to byte.
constexpr std::array<std::uint8_t, 10> kTapBits{7, 4, 5, 3, 1, 2, 3, 2, 6, 1};
constexpr int kTurns = 12;
constexpr std::uint8_t kCarryFlipSeed = 0x63;

// What each digit of a code selects, worked out once per call.
struct Schedule {
    std::uint8_t firstMask;   // XORed into every byte first
    std::uint8_t mirrorMask;  // bit (i % 4) set: byte i has its bit order reversed
    std::uint8_t tapOffset;   // shifts the tap pattern along the bytes
    std::uint8_t carryFlips;  // bit (turn + i) % 8 set: the bit leaving byte i flips
    std::uint8_t lastMask;    // XORed into every byte last

    explicit Schedule(const EncryptionCode& code)
        : firstMask(static_cast<std::uint8_t>(~(16 * code.digit(0) + code.digit(4)))),
          mirrorMask(code.digit(3)),
          tapOffset(code.digit(1)),
          carryFlips(static_cast<std::uint8_t>(code.digit(5) ^ kCarryFlipSeed)),
          lastMask(static_cast<std::uint8_t>(17 * code.digit(2))) {}

    bool mirrored(std::size_t i) const { return (mirrorMask >> (i % 4)) & 1; }
    bool flips(int turn, std::size_t i) const { return (carryFlips >> ((turn + i) % 8)) & 1; }
    std::uint8_t tapBit(std::size_t i) const { return kTapBits[(tapOffset + i) % kTapBits.size()]; }
};

std::uint8_t Mirror(std::uint8_t b) {
    b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

void XorAll(std::uint8_t* bytes, std::size_t count, std::uint8_t mask) {
    for (std::size_t i = 0; i < count; ++i) bytes[i] ^= mask;
}

void MirrorSome(std::uint8_t* bytes, std::size_t count, const Schedule& s) {
    for (std::size_t i = 0; i < count; ++i)
        if (s.mirrored(i)) bytes[i] = Mirror(bytes[i]);
}

// The parity of the tap bits, each read `below` places under its tap position: 0 before a turn,
// 1 after it (a turn moves every bit but the top one down by one within its byte).
unsigned TapParity(const std::uint8_t* bytes, std::size_t count, const Schedule& s, int below) {
    unsigned parity = 0;
    for (std::size_t i = 0; i < count; ++i) parity ^= bytes[i] >> (s.tapBit(i) - below);
    return parity & 1;
}

// One turn of the ring: every byte moves down one bit; the bit leaving byte i enters byte i + 1
// at the top (flipped by the schedule), and byte 0 takes the last byte's low bit mixed with the
// tap parity.
void TurnForward(std::uint8_t* bytes, std::size_t count, const Schedule& s, int turn) {
    unsigned incoming = (bytes[count - 1] & 1) ^ TapParity(bytes, count, s, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned leaving = (bytes[i] & 1) ^ (s.flips(turn, i) ? 1 : 0);
        bytes[i] = static_cast<std::uint8_t>(bytes[i] >> 1 | incoming << 7);
        incoming = leaving;
    }
}

// The turn undone from the last byte back: each byte's top bit is the bit that left the byte
// before it, and byte 0's top bit, with the tap parity (the taps stayed in place, one bit lower),
// gives back the last byte's low bit.
void TurnBack(std::uint8_t* bytes, std::size_t count, const Schedule& s, int turn) {
    unsigned restored = (bytes[0] >> 7) ^ TapParity(bytes, count, s, 1);
    for (std::size_t i = count; i-- > 0;) {
        const unsigned top = bytes[i] >> 7;
        bytes[i] = static_cast<std::uint8_t>(bytes[i] << 1 | restored);
        if (i > 0) restored = top ^ (s.flips(turn, i - 1) ? 1 : 0);
    }
}

}  // namespace

std::optional<EncryptionCode> EncryptionCode::parse(std::string_view text, std::string* why) {
    auto refuse = [why](const char* reason) -> std::optional<EncryptionCode> {
        if (why) *why = std::string("an encryption code is six digits, each 0 to 9; ") + reason;
        return std::nullopt;
    };
    if (text.empty()) return refuse("none was given");
    for (const char c : text)
        if (c < '0' || c > '9') return refuse("this one holds a character that is not a digit");
    if (text.size() != kCodeDigits)
        return refuse(text.size() < kCodeDigits ? "this one has fewer digits" : "this one has more digits");
    EncryptionCode code;
    for (std::size_t i = 0; i < kCodeDigits; ++i) code.m_digits[i] = static_cast<std::uint8_t>(text[i] - '0');
    return code;
}

std::optional<EncryptionCode> EncryptionCode::fromBcd(const std::uint8_t* bytes) {
    EncryptionCode code;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::uint8_t low = bytes[i] & 0x0F, high = bytes[i] >> 4;
        if (low > 9 || high > 9) return std::nullopt;
        code.m_digits[2 * i] = low;
        code.m_digits[2 * i + 1] = high;
    }
    return code;
}

std::array<std::uint8_t, 3> EncryptionCode::bcd() const {
    std::array<std::uint8_t, 3> out{};
    for (std::size_t i = 0; i < 3; ++i)
        out[i] = static_cast<std::uint8_t>(m_digits[2 * i + 1] << 4 | m_digits[2 * i]);
    return out;
}

void EncryptBytes(std::uint8_t* bytes, std::size_t count, const EncryptionCode& code) {
    if (count == 0) return;
    const Schedule s(code);
    XorAll(bytes, count, s.firstMask);
    MirrorSome(bytes, count, s);
    for (int turn = 0; turn < kTurns; ++turn) TurnForward(bytes, count, s, turn);
    XorAll(bytes, count, s.lastMask);
}

void DecryptBytes(std::uint8_t* bytes, std::size_t count, const EncryptionCode& code) {
    if (count == 0) return;
    const Schedule s(code);
    XorAll(bytes, count, s.lastMask);
    for (int turn = kTurns - 1; turn >= 0; --turn) TurnBack(bytes, count, s, turn);
    MirrorSome(bytes, count, s);
    XorAll(bytes, count, s.firstMask);
}

void EncryptFrame(std::uint8_t* frame, std::size_t size, const EncryptionCode& code) {
    if (size > 2) EncryptBytes(frame + 2, size - 2, code);
}

void DecryptFrame(std::uint8_t* frame, std::size_t size, const EncryptionCode& code) {
    if (size > 2) DecryptBytes(frame + 2, size - 2, code);
}

}  // namespace cctalk
