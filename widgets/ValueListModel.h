#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <set>
#include <utility>
#include <vector>

// Rows of a key/value grid with an index from each key to the rows holding it. Every change
// keeps the index true, so finding the first row of a key costs one hash lookup.
class ValueListModel : public QAbstractTableModel {
public:
    using Rows = std::vector<std::pair<QString, QString>>;

    explicit ValueListModel(QObject* parent) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    int size() const { return static_cast<int>(m_rows.size()); }
    QString key(int row) const;
    QString value(int row) const;
    int findRow(const QString& key) const;

    void setRows(Rows rows);
    // row is clamped to 0..size().
    void insertRowAt(int row, const QString& key, const QString& value);
    void removeRowAt(int row);
    void setKey(int row, const QString& key);
    void setValue(int row, const QString& value);

private:
    bool valid(int row) const { return row >= 0 && row < size(); }
    void indexAdd(const QString& key, int row);
    void indexRemove(const QString& key, int row);
    void rebuildIndex();

    Rows m_rows;
    QHash<QString, std::set<int>> m_index;  // never holds an empty set
};
