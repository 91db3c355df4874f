#include "devices/page/EventList.h"

#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QTableView>
#include <QTableWidget>
#include <QTime>

namespace {
QString Now() {
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

bool IsFailure(devices::EventKind kind) {
    using devices::EventKind;
    return kind == EventKind::Error || kind == EventKind::Reject || kind == EventKind::Fraud ||
           kind == EventKind::Fatal;
}
}  // namespace

QString ValueText(const std::optional<double>& value) {
    return value ? QString::number(*value, 'g', 12) : QStringLiteral("?");
}

EventListModel::Row EventRow(const devices::DeviceEvent& event) {
    using devices::EventKind;
    EventListModel::Row row{
        Now(), QLatin1String(devices::EventKindName(event.kind)), {}, IsFailure(event.kind)};
    if (event.kind == EventKind::Coin || event.kind == EventKind::Bill || event.kind == EventKind::Escrow) {
        const bool coin = event.kind == EventKind::Coin;
        QString what = QStringLiteral("%1 %2").arg(coin ? "channel" : "type").arg(event.channel);
        if (event.id)
            what += QStringLiteral("  %1  %2")
                        .arg(QString::fromStdString(event.id->text), ValueText(event.id->value));
        if (coin) what += QStringLiteral("  path %1").arg(event.path);
        row.detail = what;
    } else {
        row.detail = QString::fromStdString(event.name);
        if (event.channel) row.detail += QStringLiteral(" (%1)").arg(event.channel);
    }
    return row;
}

int EventListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int EventListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant EventListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const Row& r = row(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case 0:
                return r.time;
            case 1:
                return r.event;
            default:
                return r.detail;
        }
    }
    if (role == Qt::ForegroundRole && r.failure) return QBrush(QColor(180, 0, 0));
    return {};
}

QVariant EventListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    static const char* const titles[] = {"Time", "Event", "Details"};
    return QLatin1String(titles[section]);
}

void EventListModel::add(Row row) {
    if (static_cast<int>(m_rows.size()) >= kMaxRows) {
        const int last = static_cast<int>(m_rows.size()) - 1;
        beginRemoveRows({}, last, last);
        m_rows.pop_back();
        endRemoveRows();
    }
    beginInsertRows({}, 0, 0);
    m_rows.push_front(std::move(row));
    endInsertRows();
}

void EventListModel::addPoll(const devices::PollResult& poll) {
    if (poll.reset)
        add({Now(), QStringLiteral("reset"), QStringLiteral("the device restarted its count"), true});
    if (poll.lost > 0)
        add({Now(), QStringLiteral("lost"), QStringLiteral("%1 events lost").arg(poll.lost), true});
    for (const devices::DeviceEvent& event : poll.events) add(EventRow(event));
    if (poll.malformed)
        add({Now(), QStringLiteral("malformed"), QString::fromStdString(*poll.malformed), true});
}

void EventListModel::clear() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

EventViews::EventViews(QWidget* parent, const QString& prefix)
    : model(new EventListModel(parent)),
      Events(new QTableView(parent)),
      Totals(new QTableWidget(0, 3, parent)) {
    Events->setObjectName(prefix + QStringLiteral("Events"));
    Events->setAccessibleName(prefix + QStringLiteral(" events"));
    Events->setAccessibleDescription(QStringLiteral("newest on top"));
    Events->setModel(model);
    Events->setSelectionBehavior(QAbstractItemView::SelectRows);
    Events->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Events->setTabKeyNavigation(false);
    Events->verticalHeader()->setVisible(false);
    Events->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Events->verticalHeader()->setDefaultSectionSize(18);
    Events->horizontalHeader()->setStretchLastSection(true);
    Events->setColumnWidth(0, 84);
    Events->setColumnWidth(1, 60);

    Totals->setObjectName(prefix + QStringLiteral("Totals"));
    Totals->setAccessibleName(prefix + QStringLiteral(" totals"));
    Totals->setHorizontalHeaderLabels(
        {QStringLiteral("Total"), QStringLiteral("Count"), QStringLiteral("Value")});
    Totals->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Totals->setTabKeyNavigation(false);
    Totals->verticalHeader()->setVisible(false);
    Totals->verticalHeader()->setDefaultSectionSize(18);
    Totals->horizontalHeader()->setStretchLastSection(true);
    Totals->setColumnWidth(0, 90);
    Totals->setColumnWidth(1, 50);
}

bool EventViews::take(const devices::PollResult& poll) {
    model->addPoll(poll);
    bool counted = false;
    for (const devices::DeviceEvent& event : poll.events) counted = totals.add(event) || counted;
    if (counted) showTotals();
    return counted;
}

void EventViews::clearTotals() {
    totals = devices::Totals();
    showTotals();
}

void EventViews::showTotals() {
    const auto& perId = totals.perId();
    const auto perCurrency = totals.perCurrency();
    Totals->setRowCount(static_cast<int>(perId.size() + perCurrency.size()));
    int r = 0;
    const auto put = [&](const QString& name, int count, const QString& value, bool bold) {
        const QString texts[] = {name, QString::number(count), value};
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            if (bold) {
                QFont font = item->font();
                font.setBold(true);
                item->setFont(font);
            }
            Totals->setItem(r, c, item);
        }
        ++r;
    };
    for (const auto& id : perId) {
        const QString value = id.value ? ValueText(*id.value * id.count) : QStringLiteral("?");
        put(QString::fromStdString(id.id), id.count, value, false);
    }
    for (const auto& currency : perCurrency) {
        QString value = ValueText(currency.value);
        if (currency.unvalued) value += QStringLiteral(" + %1 of unknown value").arg(currency.unvalued);
        put(QString::fromStdString(currency.currency) + QStringLiteral(" total"), currency.count, value,
            true);
    }
}
