#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>

#include "devices/Device.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;

// Small builders shared by the panels; each control gets its name and an accessible name.
namespace panel_parts {

QPushButton* Button(QWidget* parent, const char* name, const QString& text);
QCheckBox* CheckBox(QWidget* parent, const char* name, const QString& text);
// A label whose text a screen reader reads out as its description (see Show).
QLabel* Label(QWidget* parent, const char* name, const QString& accessibleName);
void Show(QLabel* label, const QString& text);
// How a transaction ended, in words of the window's language.
QString Words(devices::Outcome outcome);
QTableWidget* Table(QWidget* parent, const char* name, const QString& accessibleName,
                    const QStringList& titles);
// A check box cell of a table: checked, and enabled for the user only when the state is known.
void SetCheckCell(QTableWidget* table, int row, int column, std::optional<bool> checked);
void SetTextCell(QTableWidget* table, int row, int column, const QString& text);
// Gives each column of table at least its width in widths and room for its title, the last column
// the rest, and makes the table wide enough for them all with its scroll bar, so nothing is cut.
void FitColumns(QTableWidget* table, std::initializer_list<int> widths);

}  // namespace panel_parts
