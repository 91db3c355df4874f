#pragma once

#include <QRect>
#include <QString>

#include "widgets/Shape.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
#include <QStringList>
class QWidget;

// Builders of the pages' controls. Each named control gets its name as objectName; those that
// show no text of their own get it as accessibleName too, since that is what accessibility tools
// and outside test drivers can read.
namespace controls {

QLabel* Label(QWidget* page, const QString& text, int x, int y);
QPushButton* Button(QWidget* page, const QString& name, const QString& text, const QRect& geometry);
QCheckBox* CheckBox(QWidget* page, const QString& name, const QString& text, const QRect& geometry);
QLineEdit* Edit(QWidget* page, const QString& name, const QString& text, const QRect& geometry);
QPlainTextEdit* Memo(QWidget* page, const QString& name, const QString& text, const QRect& geometry);
QListWidget* List(QWidget* page, const QString& name, const QStringList& items, const QRect& geometry);
Shape* MakeShape(QWidget* page, const QString& name, Shape::Kind kind, const QRect& geometry,
                 const QColor& brush, const QColor& pen = Qt::black);
// Gives a control without text of its own its name, for both objectName and accessibleName.
void NameSilent(QWidget* control, const QString& name);

}  // namespace controls
