#pragma once

#include <array>

#include "display/DisplayFrames.h"

class Shape;

// The picture as the page shows it. The elements' colours are its only store: red is lit, black
// is dark, and any colour other than black reads as lit.
class DisplayPicture {
public:
    explicit DisplayPicture(const std::array<Shape*, display::kElementCount>& shapes) : m_shapes(shapes) {}

    bool isLit(int index) const;
    void setLit(int index, bool lit);
    void makeDark(int index) { setLit(index, false); }
    void invert(int index) { setLit(index, !isLit(index)); }
    void repaintNow(int index);
    // The element index of a shape of the picture, or -1.
    int indexOf(const Shape* shape) const;
    display::Picture picture() const;

    // The action of an editing button, by its number (7 to 25): "Cifra 1".."Cifra 6" and
    // "sijalice 1".."sijalice 10" invert their group of eight, "ugasi" darkens all, "upali" lights
    // all, "invertuj" inverts all. Other numbers do nothing.
    void applyEditButton(int buttonNumber);

private:
    const std::array<Shape*, display::kElementCount>& m_shapes;
};
