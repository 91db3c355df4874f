#pragma once

#include <QColor>
#include <QWidget>

// A circle, rectangle or square with a brush and an outline colour. Its colours are its state:
// pages read them back. They are published in accessibleDescription ("brush red, pen black").
class Shape : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Circle, Rectangle, Square };

    Shape(Kind kind, QWidget* parent);

    Kind kind() const { return m_kind; }
    QColor brush() const { return m_brush; }
    QColor pen() const { return m_pen; }
    void setBrush(const QColor& colour);
    void setPen(const QColor& colour);
    // Paints at once, even while the event loop is blocked by a transaction.
    void repaintNow();

    // A colour's name as published: black, white, red, lime, yellow, or #rrggbb.
    static QString colourName(const QColor& colour);

signals:
    // Every press, with the button pressed, the buttons then held, the modifier keys, and whether
    // it is the second press of a double click.
    void pressed(Shape* shape, Qt::MouseButton button, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers,
                 bool secondOfDoubleClick);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void publish();

    Kind m_kind;
    QColor m_brush = Qt::white;
    QColor m_pen = Qt::black;
};
