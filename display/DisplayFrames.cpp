#include "display/DisplayFrames.h"

namespace display {

namespace {

enum class BitRule { HighFirst, LowFirst, LowFirstPairsSwapped, HighFirstPairsSwapped };

BitRule RuleOf(Layout layout, int group) {
    switch (layout) {
        case Layout::A:
            if (group < 6) return BitRule::HighFirst;
            if (group == 11 || group == 12) return BitRule::HighFirstPairsSwapped;
            return BitRule::LowFirstPairsSwapped;
        case Layout::C:
        case Layout::CRotated:
            return group < 6 ? BitRule::HighFirst : BitRule::LowFirst;
        case Layout::B:
        case Layout::D:
            break;
    }
    return BitRule::LowFirst;
}

constexpr std::uint8_t kOrderA[] = {11, 9, 12, 10, 0, 7, 1, 8, 2, 15, 3, 6, 4, 13, 5, 14};
constexpr std::uint8_t kOrderB[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr std::uint8_t kOrderC[] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};
constexpr std::uint8_t kOrderCRotated[] = {6, 7};
constexpr std::uint8_t kOrderD[] = {8, 0, 1, 2, 3, 4, 5, 6, 7, 9};

}  // namespace

std::optional<Layout> LayoutOfRow(int row, bool rotated) {
    switch (row) {
        case 2:
            return Layout::A;
        case 3:
            return Layout::B;
        case 4:
            return rotated ? Layout::CRotated : Layout::C;
        case 5:
            return Layout::D;
        default:
            return std::nullopt;
    }
}

std::uint8_t BitOf(Layout layout, int group, int position) {
    const int s = position & 7;
    switch (RuleOf(layout, group)) {
        case BitRule::HighFirst:
            return static_cast<std::uint8_t>(0x80u >> s);
        case BitRule::LowFirst:
            return static_cast<std::uint8_t>(1u << s);
        case BitRule::LowFirstPairsSwapped:
            return static_cast<std::uint8_t>(1u << (s ^ 1));
        case BitRule::HighFirstPairsSwapped:
            return static_cast<std::uint8_t>(0x80u >> (s ^ 1));
    }
    return 0;
}

DisplayBytesArray BuildDisplayBytes(const Picture& picture, Layout layout) {
    DisplayBytesArray bytes{};
    for (int i = 0; i < kElementCount; ++i)
        if (picture[static_cast<std::size_t>(i)])
            bytes[static_cast<std::size_t>(i / 8)] |= BitOf(layout, i / 8, i % 8);
    return bytes;
}

std::span<const std::uint8_t> SendingOrder(Layout layout) {
    switch (layout) {
        case Layout::A:
            return kOrderA;
        case Layout::B:
            return kOrderB;
        case Layout::C:
            return kOrderC;
        case Layout::CRotated:
            return kOrderCRotated;
        case Layout::D:
            break;
    }
    return kOrderD;
}

cctalk::TCcFrame BuildDisplayFrame(const DisplayBytesArray& bytes, Layout layout, std::uint8_t address) {
    const std::span<const std::uint8_t> order = SendingOrder(layout);
    cctalk::TCcFrame frame;
    frame.Bytes[0] = address;
    frame.Bytes[1] = static_cast<std::uint8_t>(order.size());
    frame.Bytes[2] = cctalk::kHostAddress;
    frame.Bytes[3] = kDisplayHeader;
    for (std::size_t k = 0; k < order.size(); ++k) frame.Bytes[4 + k] = bytes[order[k]];
    frame.Count = static_cast<std::uint16_t>(4 + order.size());
    return frame;
}

std::string FrameLogText(const cctalk::TCcFrame& frame) {
    std::string text;
    for (std::uint16_t i = 0; i < frame.Count; ++i) {
        text += std::to_string(frame.Bytes[i]);
        text += ' ';
    }
    return text;
}

}  // namespace display
