#pragma once

#include <QString>
#include <QTableView>
#include <utility>
#include <vector>

class QAction;
class ValueListModel;

// A key/value grid (titles "adressa", "Vrijednost"). Rows are found by key through an index
// that follows every edit, addition and deletion, so a lookup never scans the grid. The operator
// edits keys and values in place, adds a row with Insert and deletes the current row with Delete
// (also on the context menu).
class ValueListEditor : public QTableView {
    Q_OBJECT
public:
    explicit ValueListEditor(QWidget* parent);

    int rowCount() const;
    QString key(int row) const;
    QString value(int row) const;
    // The first row whose key is the text, or -1.
    int findRow(const QString& key) const;
    // The value of the first row with that key; the empty text when no row has it.
    QString valueOf(const QString& key) const;
    // Sets the value of the first row with that key; adds the row at the end when none has it.
    void setValueOf(const QString& key, const QString& value);

    void appendRow(const QString& key, const QString& value);
    void insertRow(int row, const QString& key, const QString& value);
    void deleteRow(int row);
    void setKey(int row, const QString& key);
    void setValue(int row, const QString& value);
    // Replaces every row at once.
    void setRows(std::vector<std::pair<QString, QString>> rows);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ValueListModel* m_model;
    QAction* m_addRow;
    QAction* m_deleteRow;
};
