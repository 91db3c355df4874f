#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QCheckBox;
class QPushButton;
class QTableWidget;
class QWidget;

// Small builders shared by the panels; each control gets its name and an accessible name.
namespace panel_parts {

QPushButton* Button(QWidget* parent, const char* name, const QString& text);
QCheckBox* CheckBox(QWidget* parent, const char* name, const QString& text);
QTableWidget* Table(QWidget* parent, const char* name, const QString& accessibleName,
                    const QStringList& titles);
// A check box cell of a table: checked, and enabled for the user only when the state is known.
void SetCheckCell(QTableWidget* table, int row, int column, std::optional<bool> checked);
void SetTextCell(QTableWidget* table, int row, int column, const QString& text);

}  // namespace panel_parts
