#include "devices/page/BillPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>

#include "devices/page/DeviceSession.h"
#include "devices/page/PanelParts.h"

using devices::Outcome;
using devices::RouteAction;
using panel_parts::Words;

namespace {
enum BillColumn { kType, kId, kValue, kEnabled };
}  // namespace

BillPanel::BillPanel(QWidget* panel, DeviceSession& session)
    : AcceptorPanel(panel, session,
                    {"Bill",
                     "Bills",
                     tr("Bill table"),
                     {tr("Type"), tr("Bill ID"), tr("Value"), tr("Enabled")},
                     kEnabled,
                     tr("Bill validator"),
                     devices::DeviceCategory::BillValidator}) {
    using namespace panel_parts;
    Bills = m_table;
    FitColumns(Bills, {36, 76, 70, 80});
    Escrow = CheckBox(panel, "BillEscrow", tr("Escrow"));
    EscrowBill = new QLabel(tr("Escrow empty"), panel);
    EscrowBill->setObjectName(QStringLiteral("EscrowBill"));
    EscrowBill->setAccessibleName(tr("Bill in escrow"));
    Accept = Button(panel, "EscrowAccept", tr("Accept"));
    Return = Button(panel, "EscrowReturn", tr("Return"));
    Accept->setEnabled(false);
    Return->setEnabled(false);
    EscrowChoice = new QComboBox(panel);
    EscrowChoice->setObjectName(QStringLiteral("EscrowChoice"));
    EscrowChoice->setAccessibleName(tr("Bill in escrow: automatic choice"));
    EscrowChoice->addItems({tr("ask"), tr("accept"), tr("return")});
    auto* choiceLabel = new QLabel(tr("&Escrowed bills:"), panel);
    choiceLabel->setBuddy(EscrowChoice);

    auto* escrowRow = new QHBoxLayout;
    for (QWidget* w :
         {static_cast<QWidget*>(EscrowBill), static_cast<QWidget*>(Accept), static_cast<QWidget*>(Return),
          static_cast<QWidget*>(choiceLabel), static_cast<QWidget*>(EscrowChoice)})
        escrowRow->addWidget(w);
    escrowRow->setStretch(0, 1);
    layOut({Escrow}, escrowRow, {Accept, Return, EscrowChoice});

    QObject::connect(Escrow, &QCheckBox::clicked, panel, [this](bool on) {
        if (!m_device) return;
        m_session.enqueue([this, on] {
            const Outcome outcome = m_device->setOperatingMode({true, on});
            if (outcome != Outcome::Ok) m_session.say(tr("Escrow not set: ") + Words(outcome));
            const auto back = m_device->operatingMode();
            if (back.ok()) Escrow->setChecked(back.value.escrow);
        });
    });
    QObject::connect(Accept, &QPushButton::clicked, panel, [this] { route(RouteAction::Accept); });
    QObject::connect(Return, &QPushButton::clicked, panel, [this] { route(RouteAction::Return); });
}

BillPanel::~BillPanel() = default;

void BillPanel::attach(std::uint8_t address) {
    m_device = std::make_unique<devices::BillValidator>(m_session.link(), address);
    begin(std::make_unique<devices::AcceptorWatch>(*m_device));
    showHeld(nullptr);
    Bills->setRowCount(0);
    m_session.enqueue([this] { readType(1); });
    m_session.enqueue([this] {
        const auto mode = m_device->operatingMode();
        if (mode.ok()) Escrow->setChecked(mode.value.escrow);
    });
    queueLastReads();
}

void BillPanel::detach() {
    end();
    m_device.reset();
}

void BillPanel::readType(std::uint8_t type) {
    // The list of types ends at the first one the device refuses or leaves blank.
    const auto id = m_device->billId(type);
    if (!id.ok() || !id.value.programmed) return readScalings();
    filling([&] {
        Bills->setRowCount(type);
        panel_parts::SetTextCell(Bills, type - 1, kType, QString::number(type));
        panel_parts::SetTextCell(Bills, type - 1, kId, QString::fromStdString(id.value.text));
        panel_parts::SetTextCell(Bills, type - 1, kValue, IdValueText(id.value));
        panel_parts::SetCheckCell(Bills, type - 1, kEnabled, std::nullopt);
    });
    if (type < devices::kBillTypes)
        m_session.enqueue([this, type] { readType(type + 1); }, true);
    else
        readScalings();
}

void BillPanel::readScalings() {
    // 156 once for each country of the table, one a tick; each answer turns its bills' values into amounts.
    std::vector<std::string> countries;
    for (const auto& id : m_device->knownIds())
        if (id && id->programmed &&
            std::find(countries.begin(), countries.end(), id->country) == countries.end())
            countries.push_back(id->country);
    for (auto it = countries.rbegin(); it != countries.rend(); ++it)
        m_session.enqueue(
            [this, country = *it] {
                m_device->scaling(country);
                filling([&] {
                    for (int row = 0; row < Bills->rowCount(); ++row)
                        if (const auto& id = m_device->knownIds()[row + 1])
                            panel_parts::SetTextCell(Bills, row, kValue, IdValueText(*id));
                });
            },
            true);
}

void BillPanel::showHeld(const devices::DeviceEvent* event) {
    m_held = event != nullptr;
    if (event) {
        QString text = tr("In escrow: type %1").arg(event->channel);
        if (event->id)
            text += QStringLiteral("  %1  %2")
                        .arg(QString::fromStdString(event->id->text), IdValueText(*event->id));
        EscrowBill->setText(text);
    } else {
        EscrowBill->setText(tr("Escrow empty"));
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
            const QString verb = action == RouteAction::Accept ? tr("Accept") : tr("Return");
            if (result.routed()) {
                m_session.say(verb + tr(": done"));
                showHeld(nullptr);
            } else {
                m_session.say(
                    verb + tr(" failed: ") +
                    (result.errorCode ? QString::fromStdString(result.error) : Words(result.outcome)));
                if (result.errorCode) showHeld(nullptr);  // nothing to route any more
            }
        },
        true);
}

void BillPanel::took(const devices::PollResult& result) {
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
}
