#include "widgets/ValueListModel.h"

#include <algorithm>

namespace {
constexpr int kKeyColumn = 0;
}

int ValueListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : size();
}

int ValueListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant ValueListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !valid(index.row())) return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const auto& row = m_rows[static_cast<std::size_t>(index.row())];
    return index.column() == kKeyColumn ? row.first : row.second;
}

QVariant ValueListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == kKeyColumn ? QStringLiteral("adressa") : QStringLiteral("Vrijednost");
}

Qt::ItemFlags ValueListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

bool ValueListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !valid(index.row())) return false;
    if (index.column() == kKeyColumn)
        setKey(index.row(), value.toString());
    else
        setValue(index.row(), value.toString());
    return true;
}

QString ValueListModel::key(int row) const {
    return valid(row) ? m_rows[static_cast<std::size_t>(row)].first : QString();
}

QString ValueListModel::value(int row) const {
    return valid(row) ? m_rows[static_cast<std::size_t>(row)].second : QString();
}

int ValueListModel::findRow(const QString& key) const {
    const auto found = m_index.constFind(key);
    return found == m_index.cend() ? -1 : *found->begin();
}

void ValueListModel::setRows(Rows rows) {
    beginResetModel();
    m_rows = std::move(rows);
    rebuildIndex();
    endResetModel();
}

void ValueListModel::insertRowAt(int row, const QString& key, const QString& value) {
    row = std::clamp(row, 0, size());
    beginInsertRows({}, row, row);
    const bool atEnd = row == size();
    m_rows.insert(m_rows.begin() + row, {key, value});
    // Rows after an insertion move down by one; appending, the usual case, moves nothing.
    if (atEnd)
        indexAdd(key, row);
    else
        rebuildIndex();
    endInsertRows();
}

void ValueListModel::removeRowAt(int row) {
    if (!valid(row)) return;
    beginRemoveRows({}, row, row);
    const bool atEnd = row == size() - 1;
    if (atEnd) indexRemove(m_rows.back().first, row);
    m_rows.erase(m_rows.begin() + row);
    if (!atEnd) rebuildIndex();
    endRemoveRows();
}

void ValueListModel::setKey(int row, const QString& key) {
    if (!valid(row)) return;
    auto& entry = m_rows[static_cast<std::size_t>(row)];
    if (entry.first == key) return;
    indexRemove(entry.first, row);
    entry.first = key;
    indexAdd(key, row);
    const QModelIndex cell = index(row, kKeyColumn);
    emit dataChanged(cell, cell);
}

void ValueListModel::setValue(int row, const QString& value) {
    if (!valid(row)) return;
    auto& entry = m_rows[static_cast<std::size_t>(row)];
    if (entry.second == value) return;
    entry.second = value;
    const QModelIndex cell = index(row, kKeyColumn + 1);
    emit dataChanged(cell, cell);
}

void ValueListModel::indexAdd(const QString& key, int row) {
    m_index[key].insert(row);
}

void ValueListModel::indexRemove(const QString& key, int row) {
    const auto found = m_index.find(key);
    if (found == m_index.end()) return;
    found->erase(row);
    if (found->empty()) m_index.erase(found);
}

void ValueListModel::rebuildIndex() {
    m_index.clear();
    m_index.reserve(size());
    for (int row = 0; row < size(); ++row) m_index[m_rows[static_cast<std::size_t>(row)].first].insert(row);
}
