#include "app/Controls.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace controls {

void NameSilent(QWidget* control, const QString& name) {
    control->setObjectName(name);
    control->setAccessibleName(name);
}

QLabel* Label(QWidget* page, const QString& text, int x, int y) {
    auto* label = new QLabel(text, page);
    label->move(x, y);
    label->adjustSize();
    return label;
}

QPushButton* Button(QWidget* page, const QString& name, const QString& text, const QRect& geometry) {
    auto* button = new QPushButton(text, page);
    button->setObjectName(name);
    button->setGeometry(geometry);
    return button;
}

QCheckBox* CheckBox(QWidget* page, const QString& name, const QString& text, const QRect& geometry) {
    auto* box = new QCheckBox(text, page);
    box->setObjectName(name);
    box->setGeometry(geometry);
    return box;
}

QLineEdit* Edit(QWidget* page, const QString& name, const QString& text, const QRect& geometry) {
    auto* edit = new QLineEdit(text, page);
    NameSilent(edit, name);
    edit->setGeometry(geometry);
    return edit;
}

QPlainTextEdit* Memo(QWidget* page, const QString& name, const QString& text, const QRect& geometry) {
    auto* memo = new QPlainTextEdit(text, page);
    NameSilent(memo, name);
    memo->setGeometry(geometry);
    return memo;
}

QListWidget* List(QWidget* page, const QString& name, const QStringList& items, const QRect& geometry) {
    auto* list = new QListWidget(page);
    NameSilent(list, name);
    list->addItems(items);
    list->setGeometry(geometry);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

Shape* MakeShape(QWidget* page, const QString& name, Shape::Kind kind, const QRect& geometry,
                 const QColor& brush, const QColor& pen) {
    auto* shape = new Shape(kind, page);
    shape->setObjectName(name);  // the shape keeps its accessibleName in step
    shape->setGeometry(geometry);
    shape->setBrush(brush);
    shape->setPen(pen);
    return shape;
}

}  // namespace controls
