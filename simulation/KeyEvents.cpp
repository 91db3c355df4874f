#include "simulation/KeyEvents.h"

#include <algorithm>

namespace simulation {

namespace {
constexpr int kFirstPress = 9, kLastPress = 16;
constexpr int kFirstRelease = 128 + kFirstPress, kLastRelease = 128 + kLastPress;
constexpr std::size_t kMaxEvents = 128;
}  // namespace

KeyEvent ClassifyKeyEvent(std::uint8_t code) {
    KeyEvent event;
    if (code >= kFirstPress && code <= kLastPress) event.pressedKey = code - kFirstPress + 1;
    if (code >= kFirstRelease && code <= kLastRelease) event.releasedKey = code - kFirstRelease + 1;
    event.writesMemory = code >= 1 && code <= kLastPress;
    return event;
}

std::uint8_t LampByteAfter(std::uint8_t lampByte, std::uint8_t code) {
    const KeyEvent event = ClassifyKeyEvent(code);
    if (event.pressedKey) return static_cast<std::uint8_t>(lampByte | (1u << (event.pressedKey - 1)));
    if (event.releasedKey) return static_cast<std::uint8_t>(lampByte & ~(1u << (event.releasedKey - 1)));
    return lampByte;
}

std::vector<std::uint8_t> EventCodes(const cctalk::TReplyData& reply) {
    const std::size_t n = std::min<std::size_t>(reply[0], kMaxEvents);
    return std::vector<std::uint8_t>(reply.begin() + 1, reply.begin() + 1 + static_cast<std::ptrdiff_t>(n));
}

}  // namespace simulation
