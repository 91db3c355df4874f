#include "widgets/Shape.h"

#include <QMouseEvent>
#include <QPainter>

Shape::Shape(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind) {
    // Outside test drivers and screen readers find shapes by name; keep the two in step.
    connect(this, &QObject::objectNameChanged, this,
            [this](const QString& name) { setAccessibleName(name); });
    publish();
}

void Shape::setBrush(const QColor& colour) {
    if (colour == m_brush) return;
    m_brush = colour;
    publish();
    update();
}

void Shape::setPen(const QColor& colour) {
    if (colour == m_pen) return;
    m_pen = colour;
    publish();
    update();
}

void Shape::repaintNow() {
    repaint();
}

QString Shape::colourName(const QColor& colour) {
    const QRgb rgb = colour.rgb() & 0xFFFFFF;
    switch (rgb) {
        case 0x000000:
            return QStringLiteral("black");
        case 0xFFFFFF:
            return QStringLiteral("white");
        case 0xFF0000:
            return QStringLiteral("red");
        case 0x00FF00:
            return QStringLiteral("lime");
        case 0xFFFF00:
            return QStringLiteral("yellow");
        default:
            return colour.name(QColor::HexRgb);
    }
}

void Shape::publish() {
    setAccessibleDescription(QStringLiteral("brush %1, pen %2").arg(colourName(m_brush), colourName(m_pen)));
}

void Shape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, m_kind == Kind::Circle);
    painter.setBrush(m_brush);
    painter.setPen(QPen(m_pen, 1));
    // The outline is drawn inside the widget's rectangle, so a 6 x 6 circle stays 6 x 6.
    QRectF area(0.5, 0.5, width() - 1.0, height() - 1.0);
    if (m_kind == Kind::Square) {
        const qreal side = qMin(area.width(), area.height());
        area = QRectF(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    }
    if (m_kind == Kind::Circle)
        painter.drawEllipse(area);
    else
        painter.drawRect(area);
}

void Shape::mousePressEvent(QMouseEvent* event) {
    emit pressed(this, event->button(), event->buttons(), event->modifiers(), false);
}

// Qt delivers the second press of a double click as this event instead of a press.
void Shape::mouseDoubleClickEvent(QMouseEvent* event) {
    emit pressed(this, event->button(), event->buttons(), event->modifiers(), true);
}
