#include "display/DisplayPicture.h"

#include "widgets/Shape.h"

namespace {

const QColor kLit(255, 0, 0);
const QColor kDark(0, 0, 0);

constexpr int kFirstDigitButton = 7;  // "Cifra 1"
constexpr int kFirstLampButton = 13;  // "sijalice 1"
constexpr int kAllDarkButton = 23;    // "ugasi"
constexpr int kAllLitButton = 24;     // "upali"
constexpr int kInvertAllButton = 25;  // "invertuj"

}  // namespace

bool DisplayPicture::isLit(int index) const {
    const Shape* shape = m_shapes[static_cast<std::size_t>(index)];
    return shape && (shape->brush().rgb() & 0xFFFFFFu) != 0;
}

void DisplayPicture::setLit(int index, bool lit) {
    if (Shape* shape = m_shapes[static_cast<std::size_t>(index)]) shape->setBrush(lit ? kLit : kDark);
}

void DisplayPicture::repaintNow(int index) {
    if (Shape* shape = m_shapes[static_cast<std::size_t>(index)]) shape->repaintNow();
}

int DisplayPicture::indexOf(const Shape* shape) const {
    for (int i = 0; i < display::kElementCount; ++i)
        if (shape && m_shapes[static_cast<std::size_t>(i)] == shape) return i;
    return -1;
}

display::Picture DisplayPicture::picture() const {
    display::Picture picture;
    for (int i = 0; i < display::kElementCount; ++i) picture[static_cast<std::size_t>(i)] = isLit(i);
    return picture;
}

void DisplayPicture::applyEditButton(int buttonNumber) {
    int first = -1;
    if (buttonNumber >= kFirstDigitButton && buttonNumber < kFirstLampButton)
        first = 8 * (buttonNumber - kFirstDigitButton);
    else if (buttonNumber >= kFirstLampButton && buttonNumber < kAllDarkButton)
        first = 48 + 8 * (buttonNumber - kFirstLampButton);
    if (first >= 0) {
        for (int i = first; i < first + 8; ++i) invert(i);
        return;
    }
    for (int i = 0; i < display::kElementCount; ++i) {
        if (buttonNumber == kAllDarkButton)
            setLit(i, false);
        else if (buttonNumber == kAllLitButton)
            setLit(i, true);
        else if (buttonNumber == kInvertAllButton)
            invert(i);
    }
}
