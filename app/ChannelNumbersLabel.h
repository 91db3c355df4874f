#pragma once

#include <QLabel>

// A row of channel digits ("1 2 3 ..."): the digit at text position 2(k - 1) is drawn centred over
// channel indicator k, whatever the font's own advance, so each digit pair stands over its
// indicator. The text stays the label's text for accessibility tools.
class ChannelNumbersLabel : public QLabel {
public:
    ChannelNumbersLabel(const QString& text, QWidget* parent);

    static constexpr int kPitch = 9;  // indicator pitch
    static constexpr int kIndicatorWidth = 6;

protected:
    void paintEvent(QPaintEvent* event) override;
};
