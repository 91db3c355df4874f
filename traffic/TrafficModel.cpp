#include "traffic/TrafficModel.h"

#include <QColor>
#include <QRegularExpression>

#include "traffic/RowText.h"

using traffic::Column;

namespace {
// The core's words for lupdate: the column titles, "sent" and the state words.
[[maybe_unused]] const char* const kCoreWords[] = {
    QT_TRANSLATE_NOOP("TrafficModel", "Time"),       QT_TRANSLATE_NOOP("TrafficModel", "Sent"),
    QT_TRANSLATE_NOOP("TrafficModel", "From -> to"), QT_TRANSLATE_NOOP("TrafficModel", "Header"),
    QT_TRANSLATE_NOOP("TrafficModel", "Data"),       QT_TRANSLATE_NOOP("TrafficModel", "Checksum"),
    QT_TRANSLATE_NOOP("TrafficModel", "State"),      QT_TRANSLATE_NOOP("TrafficModel", "Answers"),
    QT_TRANSLATE_NOOP("TrafficModel", "sent"),       QT_TRANSLATE_NOOP("TrafficModel", "echo"),
    QT_TRANSLATE_NOOP("TrafficModel", "partial"),    QT_TRANSLATE_NOOP("TrafficModel", "skipped"),
    QT_TRANSLATE_NOOP("TrafficModel", "unanswered"), QT_TRANSLATE_NOOP("TrafficModel", "bad"),
};
}  // namespace

QString TrafficModel::Translated(Column column, const std::string& text) {
    if (text.empty()) return {};
    switch (column) {
        case Column::Sent:
        case Column::State:
            return tr(text.c_str());
        case Column::Answers: {
            static const QRegularExpression answer(QStringLiteral("^#(\\d+) in (.*)$"));
            const QRegularExpressionMatch m = answer.match(QString::fromStdString(text));
            if (m.hasMatch()) return tr("#%1 in %2").arg(m.captured(1), m.captured(2));
            return QString::fromStdString(text);
        }
        default:
            return QString::fromStdString(text);
    }
}

TrafficModel::TrafficModel(const traffic::TrafficCollector& collector, QObject* parent)
    : QAbstractTableModel(parent), m_collector(collector) {}

int TrafficModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return static_cast<int>(m_filter.showsAll() ? m_end - m_first : m_shown.size());
}

int TrafficModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(Column::Count);
}

std::uint64_t TrafficModel::seqAt(int row) const {
    return m_filter.showsAll() ? m_first + static_cast<std::uint64_t>(row)
                               : m_shown[static_cast<std::size_t>(row)];
}

QColor TrafficModel::FailureColor() {
    return QColor(255, 205, 205);
}

QVariant TrafficModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const std::uint64_t seq = seqAt(index.row());
    const traffic::RowRef ref = m_collector.store().row(seq);
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: {
            const auto column = static_cast<Column>(index.column());
            return Translated(column, traffic::CellText(ref, seq, column));
        }
        case Qt::BackgroundRole:
            if (traffic::IsFailure(ref.row)) return FailureColor();
            if (ref.row.flags & traffic::kSent) return QColor(225, 235, 255);
            return {};
        case Qt::ForegroundRole:
            if (traffic::IsFailure(ref.row) && index.column() == static_cast<int>(Column::State))
                return QColor(Qt::darkRed);
            return {};
        default:
            return {};
    }
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < static_cast<int>(Column::Count))
        return tr(traffic::ColumnTitle(static_cast<Column>(section)));
    return QAbstractTableModel::headerData(section, orientation, role);
}

void TrafficModel::refresh() {
    const traffic::TrafficStore& store = m_collector.store();
    if (store.endSeq() < m_end) {  // cleared behind our back
        reset();
        return;
    }
    // The oldest leave first, so that row numbers of the insert below are those of the new state.
    if (m_filter.showsAll()) {
        const std::uint64_t first = std::min(std::max(m_first, store.firstSeq()), m_end);
        if (first > m_first) {
            beginRemoveRows({}, 0, static_cast<int>(first - m_first) - 1);
            m_first = first;
            endRemoveRows();
        }
        if (store.endSeq() > m_end) {
            const std::uint64_t from = std::max(m_end, store.firstSeq());
            if (from > m_first && m_end == m_first) m_first = m_end = from;
            beginInsertRows({}, rowCount(), rowCount() + static_cast<int>(store.endSeq() - m_end) - 1);
            m_end = store.endSeq();
            endInsertRows();
        }
        return;
    }
    std::size_t gone = 0;
    while (gone < m_shown.size() && m_shown[gone] < store.firstSeq()) ++gone;
    if (gone > 0) {
        beginRemoveRows({}, 0, static_cast<int>(gone) - 1);
        m_shown.erase(m_shown.begin(), m_shown.begin() + static_cast<long>(gone));
        endRemoveRows();
    }
    m_scratch.clear();
    traffic::FilterRows(store, m_filter, m_end, m_scratch);
    m_end = store.endSeq();
    if (!m_scratch.empty()) {
        beginInsertRows({}, rowCount(), rowCount() + static_cast<int>(m_scratch.size()) - 1);
        m_shown.insert(m_shown.end(), m_scratch.begin(), m_scratch.end());
        endInsertRows();
    }
}

void TrafficModel::setFilter(const traffic::TrafficFilter& filter) {
    m_filter = filter;
    reset();
}

void TrafficModel::reset() {
    beginResetModel();
    const traffic::TrafficStore& store = m_collector.store();
    m_shown.clear();
    m_first = store.firstSeq();
    m_end = store.endSeq();
    if (!m_filter.showsAll()) {
        m_scratch.clear();
        traffic::FilterRows(store, m_filter, m_first, m_scratch);
        m_shown.assign(m_scratch.begin(), m_scratch.end());
        m_scratch = {};
    }
    endResetModel();
}
