#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "cctalk/Frame.h"

namespace display {

// Six digits of eight segments (elements 0..47), then ten groups of eight ring lamps (48..127).
constexpr int kElementCount = 128;
constexpr int kGroupCount = 16;
constexpr std::uint8_t kDisplayHeader = 233;

// The lit state of every element, by index.
using Picture = std::bitset<kElementCount>;
// One byte per group of eight elements: bytes 0..5 the digits, 6..15 the lamp groups.
using DisplayBytesArray = std::array<std::uint8_t, kGroupCount>;

// How each kind of display packs the picture and in which order the bytes travel.
enum class Layout { A, B, C, CRotated, D };

// The layout of a row of the display-type list (row -1: nothing selected). Rows 0 and 1 and no
// selection have none; only row 4 looks at the rotation box.
std::optional<Layout> LayoutOfRow(int row, bool rotated);

// The bit that element position s (0..7) of byte g sets in the given layout.
std::uint8_t BitOf(Layout layout, int group, int position);

// All sixteen bytes of the picture, whatever part of them the layout sends.
DisplayBytesArray BuildDisplayBytes(const Picture& picture, Layout layout);

// The display-byte indexes in sending order; its size is the frame's data length.
std::span<const std::uint8_t> SendingOrder(Layout layout);

// The request: address, data length, source 1, header 233, the data; Count = 4 + data length.
cctalk::TCcFrame BuildDisplayFrame(const DisplayBytesArray& bytes, Layout layout, std::uint8_t address);

// Every byte before the checksum as a decimal number followed by one blank, on one line.
std::string FrameLogText(const cctalk::TCcFrame& frame);

}  // namespace display
