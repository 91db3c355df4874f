#include "devices/page/EventList.h"

#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QTableView>
#include <QTableWidget>
#include <QTime>
#include <algorithm>

namespace {
// The words of the devices library and the panels' prefixes, for lupdate.
[[maybe_unused]] const char* const kEventKindWords[] = {
    QT_TRANSLATE_NOOP("EventKind", "coin"),   QT_TRANSLATE_NOOP("EventKind", "bill"),
    QT_TRANSLATE_NOOP("EventKind", "escrow"), QT_TRANSLATE_NOOP("EventKind", "error"),
    QT_TRANSLATE_NOOP("EventKind", "status"), QT_TRANSLATE_NOOP("EventKind", "reject"),
    QT_TRANSLATE_NOOP("EventKind", "fraud"),  QT_TRANSLATE_NOOP("EventKind", "fatal"),
};
[[maybe_unused]] const char* const kPrefixWords[] = {QT_TRANSLATE_NOOP("EventViews", "Coin"),
                                                     QT_TRANSLATE_NOOP("EventViews", "Bill")};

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

QString IdValueText(const devices::MonetaryId& id) {
    if (!id.amount) return ValueText(id.value);
    return QStringLiteral("%1 %2").arg(QString::fromStdString(id.amount->text()),
                                       QString::fromStdString(id.amount->currency));
}

EventListModel::Row EventRow(const devices::DeviceEvent& event) {
    using devices::EventKind;
    EventListModel::Row row{Now(),
                            QCoreApplication::translate("EventKind", devices::EventKindName(event.kind)),
                            {},
                            IsFailure(event.kind)};
    if (event.kind == EventKind::Coin || event.kind == EventKind::Bill || event.kind == EventKind::Escrow) {
        const bool coin = event.kind == EventKind::Coin;
        QString what = (coin ? QCoreApplication::translate("EventListModel", "channel %1")
                             : QCoreApplication::translate("EventListModel", "type %1"))
                           .arg(event.channel);
        if (event.id)
            what += QStringLiteral("  %1  %2")
                        .arg(QString::fromStdString(event.id->text), IdValueText(*event.id));
        if (coin) what += QCoreApplication::translate("EventListModel", "  path %1").arg(event.path);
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
    static const char* const titles[] = {QT_TR_NOOP("Time"), QT_TR_NOOP("Event"), QT_TR_NOOP("Details")};
    return tr(titles[section]);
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
    if (poll.reset) add({Now(), tr("reset"), tr("the device restarted its count"), true});
    if (poll.lost > 0) add({Now(), tr("lost"), tr("%1 events lost").arg(poll.lost), true});
    for (const devices::DeviceEvent& event : poll.events) add(EventRow(event));
    if (poll.malformed) add({Now(), tr("malformed"), QString::fromStdString(*poll.malformed), true});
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
    Events->setAccessibleName(tr("%1 events").arg(tr(prefix.toLatin1().constData())));
    Events->setAccessibleDescription(tr("newest on top"));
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
    Totals->setAccessibleName(tr("%1 totals").arg(tr(prefix.toLatin1().constData())));
    Totals->setHorizontalHeaderLabels({tr("Total"), tr("Count"), tr("Value")});
    Totals->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Totals->setTabKeyNavigation(false);
    Totals->verticalHeader()->setVisible(false);
    Totals->verticalHeader()->setDefaultSectionSize(18);
    Totals->horizontalHeader()->setStretchLastSection(true);
    Totals->setColumnWidth(0, 90);
    Totals->setColumnWidth(1, 50);
    fitTotals();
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

void EventViews::fitTotals() {
    // As high as its rows, up to kTotalsRowsShown; past that the last rows, the currency totals,
    // stay in view.
    const int rows = std::clamp(Totals->rowCount(), 2, kTotalsRowsShown);
    Totals->setFixedHeight(Totals->horizontalHeader()->sizeHint().height() +
                           rows * Totals->verticalHeader()->defaultSectionSize() + 2 * Totals->frameWidth());
    if (Totals->rowCount() > kTotalsRowsShown) Totals->scrollToBottom();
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
    const auto money = [](const devices::Amount& amount) {
        return QStringLiteral("%1 %2").arg(QString::fromStdString(amount.text()),
                                           QString::fromStdString(amount.currency));
    };
    for (const auto& id : perId) {
        const auto all = id.amount ? devices::Times(*id.amount, id.count) : std::nullopt;
        const QString value = all        ? money(*all)
                              : id.value ? ValueText(*id.value * id.count)
                                         : QStringLiteral("?");
        put(QString::fromStdString(id.id), id.count, value, false);
    }
    for (const auto& currency : perCurrency) {
        const QString name = QString::fromStdString(currency.currency);
        QString value;
        if (currency.amount) {
            value = QStringLiteral("%1 %2").arg(name, QString::fromStdString(currency.amount->text()));
            if (currency.unpriced) value += tr(" + %1 of unknown amount").arg(currency.unpriced);
        } else {
            value = ValueText(currency.value);
            if (currency.unvalued) value += tr(" + %1 of unknown value").arg(currency.unvalued);
        }
        put(tr("%1 total").arg(name), currency.count, value, true);
    }
    fitTotals();
}
