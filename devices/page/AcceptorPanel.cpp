#include "devices/page/AcceptorPanel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <vector>

#include "devices/page/DeviceSession.h"
#include "devices/page/PanelParts.h"

using devices::Outcome;
using panel_parts::Words;

namespace {
QByteArray ObjectName(const char* prefix, const char* name) {
    return QByteArray(prefix) + name;
}
}  // namespace

AcceptorPanel::AcceptorPanel(QWidget* panel, DeviceSession& session, Names names)
    : panel(panel),
      events(panel, QLatin1String(names.prefix)),
      m_session(session),
      m_names(std::move(names)) {
    using namespace panel_parts;
    m_table = Table(panel, m_names.table, m_names.tableName, m_names.titles);
    MasterInhibit =
        CheckBox(panel, ObjectName(m_names.prefix, "MasterInhibit").constData(), tr("Master inhibit"));
    StartStop = Button(panel, ObjectName(m_names.prefix, "StartStop").constData(), tr("Start"));
    ClearTotals = Button(panel, ObjectName(m_names.prefix, "ClearTotals").constData(), tr("Clear totals"));

    QObject::connect(m_table, &QTableWidget::itemChanged, panel, [this](QTableWidgetItem* item) {
        if (!m_filling && item->column() == m_names.enabledColumn && m_device) writeMask();
    });
    QObject::connect(MasterInhibit, &QCheckBox::clicked, panel, [this](bool inhibit) {
        if (!m_device) return;
        m_session.enqueue([this, inhibit] {
            const Outcome outcome = m_device->setMasterAccept(!inhibit);
            if (outcome != Outcome::Ok) m_session.say(tr("Master inhibit not set: ") + Words(outcome));
            readMasterInhibit();
        });
    });
    QObject::connect(StartStop, &QPushButton::clicked, panel, [this] {
        if (m_session.polling())
            m_session.stopPolling(tr("Polling stopped"));
        else
            m_session.startPolling();
    });
    QObject::connect(ClearTotals, &QPushButton::clicked, panel, [this] { events.clearTotals(); });
}

AcceptorPanel::~AcceptorPanel() = default;

void AcceptorPanel::layOut(std::initializer_list<QWidget*> topExtras, QLayout* secondRow,
                           std::initializer_list<QWidget*> secondRowTabs) {
    auto* top = new QHBoxLayout;
    top->addWidget(MasterInhibit);
    for (QWidget* w : topExtras) top->addWidget(w);
    top->addWidget(StartStop);
    top->addStretch(1);
    top->addWidget(ClearTotals);
    auto* right = new QVBoxLayout;
    right->addLayout(top);
    if (secondRow) right->addLayout(secondRow);
    right->addWidget(events.Events, 3);
    right->addWidget(events.Totals, 1);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    layout->addLayout(right, 1);

    std::vector<QWidget*> order{m_table, MasterInhibit};
    order.insert(order.end(), topExtras);
    order.insert(order.end(), {StartStop, ClearTotals});
    order.insert(order.end(), secondRowTabs);
    order.insert(order.end(), {events.Events, events.Totals});
    for (std::size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

QWidget* AcceptorPanel::firstControl() const {
    return m_table;
}

QWidget* AcceptorPanel::lastControl() const {
    return events.Totals;
}

void AcceptorPanel::begin(std::unique_ptr<devices::AcceptorWatch> watch) {
    m_watch = std::move(watch);
    m_device = &m_watch->device();
    events.model->clear();
    events.clearTotals();
    m_session.setPoll([this] { return poll(); });
}

void AcceptorPanel::queueInhibitRead() {
    m_session.enqueue([this] {
        const auto mask = m_device->inhibits();
        if (mask.ok())
            showMask(mask.value);
        else
            m_session.say(tr("Inhibits not read: ") + Words(mask.outcome));
    });
}

void AcceptorPanel::queueLastReads() {
    queueInhibitRead();
    // The first read of the event buffer only sets where counting starts: made now, so what comes
    // between "Connect" and "Start" is counted on the first poll.
    m_session.enqueue([this] { m_watch->step(); });
    m_session.enqueue([this] {
        readMasterInhibit();
        m_session.say(tr("%1 at %2: ready; \"Start\" polls every %3 ms")
                          .arg(m_names.deviceName)
                          .arg(m_device->address())
                          .arg(m_session.pollInterval()));
    });
}

void AcceptorPanel::showMask(std::uint16_t mask) {
    filling([&] {
        for (int row = 0; row < m_table->rowCount(); ++row)
            panel_parts::SetCheckCell(m_table, row, m_names.enabledColumn, ((mask >> row) & 1) != 0);
    });
}

void AcceptorPanel::writeMask() {
    std::uint16_t mask = 0;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem* item = m_table->item(row, m_names.enabledColumn);
        if (item && item->checkState() == Qt::Checked) mask |= static_cast<std::uint16_t>(1u << row);
    }
    // The box shows what the device says after the write, not what was clicked.
    m_session.enqueue(
        [this, mask] {
            const Outcome outcome = m_device->setInhibits(mask);
            if (outcome != Outcome::Ok) m_session.say(tr("Inhibits not written: ") + Words(outcome));
            readMaskNext();
        },
        true);
}

void AcceptorPanel::readMaskNext() {
    m_session.enqueue(
        [this] {
            const auto back = m_device->inhibits();
            if (back.ok()) showMask(back.value);
        },
        true);
}

void AcceptorPanel::readMasterInhibit() {
    const auto accept = m_device->masterAccept();
    if (accept.ok()) MasterInhibit->setChecked(!accept.value);
}

Outcome AcceptorPanel::poll() {
    const devices::PollResult result = *m_watch->step().poll;
    if (result.outcome != Outcome::Ok) return result.outcome;
    events.take(result);
    took(result);
    if (result.reset) afterReset();
    return result.outcome;
}

void AcceptorPanel::afterReset() {
    m_session.enqueue(
        [this] {
            const auto category = m_device->category();
            if (!category.ok()) {
                m_session.say(tr("The device restarted; its category was not read: ") +
                              Words(category.outcome));
                return;
            }
            if (devices::CategoryOf(category.value) != m_names.category) {
                m_session.stopPolling(
                    tr("Polling stopped: address %1 restarted as a %2; \"Connect\" reads it anew")
                        .arg(m_device->address())
                        .arg(QString::fromStdString(category.value)));
                return;
            }
            // The same kind: its inhibits are what it starts with now.
            m_session.say(tr("The device restarted: inhibits read again"));
            // One transaction a step, the mask first: each goes to the front of the queue.
            m_session.enqueue([this] { readMasterInhibit(); }, true);
            readMaskNext();
        },
        true);
}
