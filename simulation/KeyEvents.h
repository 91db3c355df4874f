#pragma once

#include <cstdint>
#include <vector>

#include "cctalk/Commands.h"

namespace simulation {

// What one key panel event code does in the machine's cycle.
struct KeyEvent {
    int pressedKey = 0;         // 1..8: that key went down (codes 9..16)
    int releasedKey = 0;        // 1..8: that key came up (codes 137..144)
    bool writesMemory = false;  // codes 1..16: the machine books the press in its memory
};

KeyEvent ClassifyKeyEvent(std::uint8_t code);

// The fifth lamp byte after an event: a press lights its key's lamp, a release puts it out; every
// other code leaves the byte alone.
std::uint8_t LampByteAfter(std::uint8_t lampByte, std::uint8_t code);

// The event codes of a key panel reply, in order: its first n data bytes, at most the 128 it holds.
std::vector<std::uint8_t> EventCodes(const cctalk::TReplyData& reply);

}  // namespace simulation
