#include "app/ChannelNumbersLabel.h"

#include <QFontDatabase>
#include <QPainter>

ChannelNumbersLabel::ChannelNumbersLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(10);
    setFont(font);
}

void ChannelNumbersLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QString digits = text();
    for (int i = 0; i < digits.size(); i += 2) {
        const int centre = (i / 2) * kPitch + kIndicatorWidth / 2;
        const QRect cell(centre - kPitch / 2, 0, kPitch, height());
        painter.drawText(cell, Qt::AlignCenter, QString(digits[i]));
    }
}
