#include "console/BitPanels.h"

#include "widgets/CcTalkPage.h"
#include "widgets/Shape.h"
#include "widgets/SharedState.h"

namespace {

constexpr int kLampCount = 40;
constexpr int kChannelCount = 16;
const QColor kBlack(0, 0, 0);
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);

bool IsBlack(const QColor& colour) {
    return (colour.rgb() & 0xFFFFFFu) == 0;
}

void SetChannelLit(Shape* channel, bool lit) {
    channel->setBrush(lit ? kYellow : kBlack);
    channel->setPen(lit ? kRed : kBlack);
}

}  // namespace

LampToggle LampToggleOf(Qt::MouseButton button, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers,
                        bool secondOfDoubleClick) {
    const Qt::KeyboardModifiers keys =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (secondOfDoubleClick || (modifiers & keys)) return LampToggle::None;
    if (button == Qt::LeftButton && held == Qt::LeftButton) return LampToggle::Primary;
    if (button == Qt::RightButton && held == Qt::RightButton) return LampToggle::Secondary;
    return LampToggle::None;
}

QColor LampBrush(bool primary, bool secondary) {
    return QColor(primary ? 255 : 0, secondary ? 255 : 0, 0);
}

BitPanels::BitPanels(CcTalkPage& page, SharedState& state) : m_page(page), m_state(state) {}

void BitPanels::ShapeMouseDown(Shape* shape, Qt::MouseButton button, Qt::MouseButtons held,
                               Qt::KeyboardModifiers modifiers, bool secondOfDoubleClick) {
    int number = 0;
    for (int n = 1; n <= kLampCount; ++n)
        if (m_page.Shapes[n] == shape) number = n;
    if (number == 0) return;
    const int byte = (number - 1) / 8 + 1;
    const auto bit = static_cast<std::uint8_t>(1u << ((number - 1) % 8));
    switch (LampToggleOf(button, held, modifiers, secondOfDoubleClick)) {
        case LampToggle::Primary:
            m_state.LampBytes[byte] ^= bit;
            break;
        case LampToggle::Secondary:
            m_state.LampBytes2[byte] ^= bit;
            break;
        case LampToggle::None:
            break;
    }
    repaintLamps();
}

void BitPanels::repaintLamps() {
    for (int n = 1; n <= kLampCount; ++n) {
        if (!m_page.Shapes[n]) continue;
        const int byte = (n - 1) / 8 + 1;
        const auto bit = static_cast<std::uint8_t>(1u << ((n - 1) % 8));
        m_page.Shapes[n]->setBrush(LampBrush(m_state.LampBytes[byte] & bit, m_state.LampBytes2[byte] & bit));
    }
}

void BitPanels::kanaliMouseDown(Shape* shape) {
    for (int k = 1; k <= kChannelCount; ++k)
        if (m_state.ChannelShapes[k] == shape) SetChannelLit(shape, IsBlack(shape->brush()));
}

std::uint16_t BitPanels::InhibitBits() const {
    std::uint16_t bits = 0;
    for (int k = 1; k <= kChannelCount; ++k) {
        const Shape* channel = m_state.ChannelShapes[k];
        if (channel && !IsBlack(channel->brush())) bits |= static_cast<std::uint16_t>(1u << (k - 1));
    }
    return bits;
}

void BitPanels::ShowInhibitBits(std::uint16_t bits) {
    for (int k = 1; k <= kChannelCount; ++k)
        if (m_state.ChannelShapes[k]) SetChannelLit(m_state.ChannelShapes[k], bits & (1u << (k - 1)));
}
