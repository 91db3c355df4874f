#pragma once

#include <QColor>
#include <cstdint>

class Shape;
struct CcTalkPage;
struct SharedState;

// Which lamp byte set a press on a lamp indicator toggles: the left button alone toggles
// LampBytes, the right button alone LampBytes2; anything else (another button, a modifier key,
// a second button held, the second press of a double click) toggles nothing.
enum class LampToggle { None, Primary, Secondary };
LampToggle LampToggleOf(Qt::MouseButton button, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers,
                        bool secondOfDoubleClick);

// The brush of a lamp indicator: red for the LampBytes bit, plus full green for the LampBytes2 bit.
QColor LampBrush(bool primary, bool secondary);

// The two bit panels of page "CCTalk": the 40 lamp indicators over LampBytes/LampBytes2 and the
// 16 channel indicators whose colours are the inhibit bits.
class BitPanels {
public:
    BitPanels(CcTalkPage& page, SharedState& state);

    // Toggles the indicator's bit as the press says, then repaints all 40 from the bytes.
    void ShapeMouseDown(Shape* shape, Qt::MouseButton button, Qt::MouseButtons held,
                        Qt::KeyboardModifiers modifiers, bool secondOfDoubleClick);
    // Any press lights a dark channel or darkens a lit one.
    void kanaliMouseDown(Shape* shape);

    // Bit k-1 is set when channel k is lit (its brush is not black).
    std::uint16_t InhibitBits() const;
    // Lights the channels whose bits are set and darkens the others.
    void ShowInhibitBits(std::uint16_t bits);

private:
    void repaintLamps();

    CcTalkPage& m_page;
    SharedState& m_state;
};
