#pragma once

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <cstdint>
#include <deque>

#include "traffic/RowText.h"
#include "traffic/TrafficCollector.h"
#include "traffic/TrafficFilter.h"

// The rows of a traffic collector's store as a table, one row per decoded record that the filter
// lets through. The view follows the store only when refresh() is called, so new rows arrive in
// one batch per tick and the oldest leave as the store drops them.
class TrafficModel : public QAbstractTableModel {
    Q_DECLARE_TR_FUNCTIONS(TrafficModel)
public:
    explicit TrafficModel(const traffic::TrafficCollector& collector, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Takes in what the store gained and lost since the last call.
    void refresh();
    void setFilter(const traffic::TrafficFilter& filter);
    const traffic::TrafficFilter& filter() const { return m_filter; }
    // After the store was cleared or replaced.
    void reset();

    // The number of the store row shown at row.
    std::uint64_t seqAt(int row) const;

    static QColor FailureColor();
    // A cell's text as the page shows it: the core's English words in the window's language.
    static QString Translated(traffic::Column column, const std::string& text);

private:
    const traffic::TrafficCollector& m_collector;
    traffic::TrafficFilter m_filter;
    std::uint64_t m_first = 0;          // all rows: the numbers shown are [m_first, m_end)
    std::uint64_t m_end = 0;            // rows up to here have been looked at
    std::deque<std::uint64_t> m_shown;  // with a filter: the numbers shown
    std::vector<std::uint64_t> m_scratch;
};
