#include "devices/page/BillPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "devices/page/DeviceSession.h"
#include "devices/page/PanelParts.h"

using devices::Outcome;
using devices::RouteAction;

namespace {
enum BillColumn { kType, kId, kValue, kEnabled };
QString Words(Outcome outcome) {
    return QLatin1String(devices::OutcomeText(outcome));
}
}  // namespace

BillPanel::BillPanel(QWidget* panel, DeviceSession& session)
    : panel(panel), events(panel, QStringLiteral("Bill")), m_session(session) {
    build();
}

BillPanel::~BillPanel() = default;

void BillPanel::build() {
    using namespace panel_parts;
    Bills = Table(panel, "Bills", QStringLiteral("Bill table"),
                  {QStringLiteral("Type"), QStringLiteral("Bill ID"), QStringLiteral("Value"),
                   QStringLiteral("Enabled")});
    const int widths[] = {36, 76, 56};
    for (int c = 0; c < 3; ++c) Bills->setColumnWidth(c, widths[c]);
    Bills->setMinimumWidth(270);
    MasterInhibit = CheckBox(panel, "BillMasterInhibit", QStringLiteral("Master inhibit"));
    Escrow = CheckBox(panel, "BillEscrow", QStringLiteral("Escrow"));
    StartStop = Button(panel, "BillStartStop", QStringLiteral("Start"));
    ClearTotals = Button(panel, "BillClearTotals", QStringLiteral("Clear totals"));
    EscrowBill = new QLabel(QStringLiteral("Escrow empty"), panel);
    EscrowBill->setObjectName(QStringLiteral("EscrowBill"));
    EscrowBill->setAccessibleName(QStringLiteral("Bill in escrow"));
    Accept = Button(panel, "EscrowAccept", QStringLiteral("Accept"));
    Return = Button(panel, "EscrowReturn", QStringLiteral("Return"));
    Accept->setEnabled(false);
    Return->setEnabled(false);
    EscrowChoice = new QComboBox(panel);
    EscrowChoice->setObjectName(QStringLiteral("EscrowChoice"));
    EscrowChoice->setAccessibleName(QStringLiteral("Bill in escrow: automatic choice"));
    EscrowChoice->addItems({QStringLiteral("ask"), QStringLiteral("accept"), QStringLiteral("return")});
    auto* choiceLabel = new QLabel(QStringLiteral("&Escrowed bills:"), panel);
    choiceLabel->setBuddy(EscrowChoice);

    auto* top = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{MasterInhibit, Escrow, StartStop}) top->addWidget(w);
    top->addStretch(1);
    top->addWidget(ClearTotals);
    auto* escrowRow = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{EscrowBill, Accept, Return, choiceLabel, EscrowChoice})
        escrowRow->addWidget(w);
    escrowRow->setStretch(0, 1);
    auto* right = new QVBoxLayout;
    right->addLayout(top);
    right->addLayout(escrowRow);
    right->addWidget(events.Events, 3);
    right->addWidget(events.Totals, 1);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Bills);
    layout->addLayout(right, 1);

    const QWidget* order[] = {Bills,  MasterInhibit, Escrow,       StartStop,     ClearTotals,
                              Accept, Return,        EscrowChoice, events.Events, events.Totals};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));

    QObject::connect(Bills, &QTableWidget::itemChanged, panel, [this](QTableWidgetItem* item) {
        if (!m_filling && item->column() == kEnabled && m_device) writeMask();
    });
    QObject::connect(MasterInhibit, &QCheckBox::clicked, panel, [this](bool inhibit) {
        if (!m_device) return;
        m_session.enqueue([this, inhibit] {
            const Outcome outcome = m_device->setMasterAccept(!inhibit);
            if (outcome != Outcome::Ok)
                m_session.say(QStringLiteral("Master inhibit not set: ") + Words(outcome));
            const auto back = m_device->masterAccept();
            if (back.ok()) MasterInhibit->setChecked(!back.value);
        });
    });
    QObject::connect(Escrow, &QCheckBox::clicked, panel, [this](bool on) {
        if (!m_device) return;
        m_session.enqueue([this, on] {
            const Outcome outcome = m_device->setOperatingMode({true, on});
            if (outcome != Outcome::Ok) m_session.say(QStringLiteral("Escrow not set: ") + Words(outcome));
            const auto back = m_device->operatingMode();
            if (back.ok()) Escrow->setChecked(back.value.escrow);
        });
    });
    QObject::connect(StartStop, &QPushButton::clicked, panel, [this] {
        if (m_session.polling())
            m_session.stopPolling(QStringLiteral("Polling stopped"));
        else
            m_session.startPolling();
    });
    QObject::connect(ClearTotals, &QPushButton::clicked, panel, [this] { events.clearTotals(); });
    QObject::connect(Accept, &QPushButton::clicked, panel, [this] { route(RouteAction::Accept); });
    QObject::connect(Return, &QPushButton::clicked, panel, [this] { route(RouteAction::Return); });
}

QWidget* BillPanel::firstControl() const {
    return Bills;
}

QWidget* BillPanel::lastControl() const {
    return events.Totals;
}

void BillPanel::attach(std::uint8_t address) {
    m_device = std::make_unique<devices::BillValidator>(m_session.link(), address);
    events.model->clear();
    events.clearTotals();
    showHeld(nullptr);
    Bills->setRowCount(0);
    m_types = 0;
    m_session.setPoll([this] { return poll(); });
    m_session.enqueue([this] { readType(1); });
    m_session.enqueue([this] {
        const auto mask = m_device->inhibits();
        if (mask.ok())
            showMask(mask.value);
        else
            m_session.say(QStringLiteral("Inhibits not read: ") + Words(mask.outcome));
    });
    m_session.enqueue([this] {
        const auto mode = m_device->operatingMode();
        if (mode.ok()) Escrow->setChecked(mode.value.escrow);
    });
    // The first read of the event buffer only sets where counting starts: made now, so the coins
    // that come between "Connect" and "Start" are counted on the first poll.
    m_session.enqueue([this] { m_device->poll(); });
    m_session.enqueue([this] {
        const auto accept = m_device->masterAccept();
        if (accept.ok()) MasterInhibit->setChecked(!accept.value);
        m_session.say(QStringLiteral("Bill validator at %1: ready; \"Start\" polls every %2 ms")
                          .arg(m_device->address())
                          .arg(m_session.pollInterval()));
    });
}

void BillPanel::detach() {
    m_device.reset();
}

void BillPanel::readType(std::uint8_t type) {
    // The list of types ends at the first one the device refuses or leaves blank.
    const auto id = m_device->billId(type);
    if (!id.ok() || !id.value.programmed) return;
    m_filling = true;
    Bills->setRowCount(type);
    panel_parts::SetTextCell(Bills, type - 1, kType, QString::number(type));
    panel_parts::SetTextCell(Bills, type - 1, kId, QString::fromStdString(id.value.text));
    panel_parts::SetTextCell(Bills, type - 1, kValue, ValueText(id.value.value));
    panel_parts::SetCheckCell(Bills, type - 1, kEnabled, std::nullopt);
    m_filling = false;
    m_types = type;
    if (type < devices::kBillTypes) m_session.enqueue([this, type] { readType(type + 1); }, true);
}

void BillPanel::showMask(std::uint16_t mask) {
    m_filling = true;
    for (int t = 0; t < m_types; ++t) panel_parts::SetCheckCell(Bills, t, kEnabled, ((mask >> t) & 1) != 0);
    m_filling = false;
}

void BillPanel::writeMask() {
    std::uint16_t mask = 0;
    for (int t = 0; t < m_types; ++t) {
        const QTableWidgetItem* item = Bills->item(t, kEnabled);
        if (item && item->checkState() == Qt::Checked) mask |= static_cast<std::uint16_t>(1u << t);
    }
    m_session.enqueue(
        [this, mask] {
            const Outcome outcome = m_device->setInhibits(mask);
            if (outcome != Outcome::Ok)
                m_session.say(QStringLiteral("Inhibits not written: ") + Words(outcome));
            m_session.enqueue(
                [this] {
                    const auto back = m_device->inhibits();
                    if (back.ok()) showMask(back.value);
                },
                true);
        },
        true);
}

void BillPanel::showHeld(const devices::DeviceEvent* event) {
    m_held = event != nullptr;
    if (event) {
        QString text = QStringLiteral("In escrow: type %1").arg(event->channel);
        if (event->id)
            text += QStringLiteral("  %1  %2")
                        .arg(QString::fromStdString(event->id->text), ValueText(event->id->value));
        EscrowBill->setText(text);
    } else {
        EscrowBill->setText(QStringLiteral("Escrow empty"));
    }
    EscrowBill->setAccessibleDescription(EscrowBill->text());
    Accept->setEnabled(m_held);
    Return->setEnabled(m_held);
}

void BillPanel::route(RouteAction action) {
    if (!m_device) return;
    m_session.enqueue(
        [this, action] {
            const devices::RouteResult result = m_device->route(action);
            const QString verb =
                action == RouteAction::Accept ? QStringLiteral("Accept") : QStringLiteral("Return");
            if (result.routed()) {
                m_session.say(verb + QStringLiteral(": done"));
                showHeld(nullptr);
            } else {
                m_session.say(
                    verb + QStringLiteral(" failed: ") +
                    (result.errorCode ? QString::fromStdString(result.error) : Words(result.outcome)));
                if (result.errorCode) showHeld(nullptr);  // nothing to route any more
            }
        },
        true);
}

devices::Outcome BillPanel::poll() {
    const devices::PollResult result = m_device->poll();
    if (result.outcome != Outcome::Ok) return result.outcome;
    events.take(result);
    for (const devices::DeviceEvent& event : result.events) {
        if (event.kind == devices::EventKind::Escrow) {
            showHeld(&event);
            if (EscrowChoice->currentIndex() == static_cast<int>(Choice::Accept)) route(RouteAction::Accept);
            if (EscrowChoice->currentIndex() == static_cast<int>(Choice::Return)) route(RouteAction::Return);
        } else if (m_held &&
                   (event.kind == devices::EventKind::Bill || event.kind == devices::EventKind::Reject)) {
            showHeld(nullptr);
        }
    }
    return result.outcome;
}
