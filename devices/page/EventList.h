#pragma once

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QString>
#include <deque>

#include "devices/EventBook.h"
#include "devices/Totals.h"

class QTableView;
class QTableWidget;
class QWidget;

// The page's event list: newest on top, at most kMaxRows rows, so a device polled for days keeps a
// flat memory. Rows are plain texts made once, when the event arrives.
class EventListModel : public QAbstractTableModel {
    Q_DECLARE_TR_FUNCTIONS(EventListModel)
public:
    static constexpr int kMaxRows = 10'000;
    struct Row {
        QString time;
        QString event;
        QString detail;
        bool failure = false;
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void add(Row row);
    // Every row a poll brings: resets, lost events, the events themselves, a malformed reply.
    void addPoll(const devices::PollResult& poll);
    void clear();
    const Row& row(int r) const { return m_rows[static_cast<std::size_t>(r)]; }

private:
    std::deque<Row> m_rows;
};

// The words for one event: its kind and, for a coin or bill, the ID, value and path.
EventListModel::Row EventRow(const devices::DeviceEvent& event);
// A value as the ID gives it, or "?" when it gives none.
QString ValueText(const std::optional<double>& value);
// "1.00 EUR" for an ID with an amount, else its value code as ValueText shows it.
QString IdValueText(const devices::MonetaryId& id);

// The event list and the totals beside it, as both event panels show them.
struct EventViews {
    Q_DECLARE_TR_FUNCTIONS(EventViews)

public:
    EventViews(QWidget* parent, const QString& prefix);

    // Adds the poll's rows and counts its credits; true when a credit was counted.
    bool take(const devices::PollResult& poll);
    void clearTotals();
    void showTotals();
    // Rows of the totals shown without scrolling.
    static constexpr int kTotalsRowsShown = 10;

    EventListModel* model;
    QTableView* Events;
    QTableWidget* Totals;
    devices::Totals totals;

private:
    void fitTotals();
};
