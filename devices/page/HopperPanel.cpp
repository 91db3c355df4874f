#include "devices/page/HopperPanel.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "devices/page/DeviceSession.h"
#include "devices/page/EventList.h"
#include "devices/page/PanelParts.h"

using devices::Outcome;
using devices::PayoutJob;

using panel_parts::Show;
using panel_parts::Words;

namespace {
// The devices library's words for why a payout stopped, for lupdate.
[[maybe_unused]] const char* const kStopWords[] = {QT_TRANSLATE_NOOP("HopperPanel", "timeout"),
                                                   QT_TRANSLATE_NOOP("HopperPanel", "interrupted")};

QLabel* NamedLabel(QWidget* parent, const char* name, const QString& accessibleName) {
    QLabel* label = panel_parts::Label(parent, name, accessibleName);
    label->setWordWrap(true);
    return label;
}
}  // namespace

HopperPanel::HopperPanel(QWidget* panel, DeviceSession& session) : panel(panel), m_session(session) {
    build();
}

HopperPanel::~HopperPanel() = default;

void HopperPanel::build() {
    using namespace panel_parts;
    Coin = NamedLabel(panel, "HopperCoin", tr("Hopper coin"));
    Count = new QSpinBox(panel);
    Count->setObjectName(QStringLiteral("PayCount"));
    Count->setAccessibleName(tr("Coins to pay"));
    Count->setRange(1, 255);
    Count->setValue(1);
    Form = new QComboBox(panel);
    Form->setObjectName(QStringLiteral("PayForm"));
    Form->setAccessibleName(tr("Dispense form"));
    for (auto form :
         {devices::DispenseForm::Zeros, devices::DispenseForm::Serial, devices::DispenseForm::Simple})
        Form->addItem(QLatin1String(devices::DispenseFormName(form)));
    Pay = Button(panel, "Pay", tr("Pay"));
    EmergencyStop = Button(panel, "EmergencyStop", tr("Emergency stop"));
    Progress = new QProgressBar(panel);
    Progress->setObjectName(QStringLiteral("PayProgress"));
    Progress->setAccessibleName(tr("Payout progress"));
    Progress->setFormat(tr("%v of %m paid"));
    Progress->setRange(0, 1);
    Progress->reset();  // empty, with no text, until a payout is asked for
    Unpaid = NamedLabel(panel, "Unpaid", tr("Unpaid coins"));
    Unpaid->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
    Flags = NamedLabel(panel, "HopperFlags", tr("Test hopper flags"));
    DispenseCount = NamedLabel(panel, "DispenseCount", tr("Dispense count"));
    Refresh = Button(panel, "HopperRefresh", tr("Read flags and count"));

    auto* payRow = new QHBoxLayout;
    payRow->addWidget(Count);
    payRow->addWidget(Form);
    payRow->addWidget(Pay);
    payRow->addWidget(EmergencyStop);
    payRow->addStretch(1);
    auto* form = new QFormLayout;
    form->addRow(tr("Coin:"), Coin);
    auto* payLabel = new QLabel(tr("&Pay:"), panel);
    payLabel->setBuddy(Count);
    form->addRow(payLabel, payRow);
    form->addRow(tr("Progress:"), Progress);
    form->addRow(QString(), Unpaid);
    form->addRow(tr("Test hopper:"), Flags);
    form->addRow(tr("Dispense count:"), DispenseCount);
    form->addRow(QString(), Refresh);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(form);
    layout->addStretch(1);

    QWidget::setTabOrder(Count, Form);
    QWidget::setTabOrder(Form, Pay);
    QWidget::setTabOrder(Pay, EmergencyStop);
    QWidget::setTabOrder(EmergencyStop, Refresh);

    QObject::connect(Pay, &QPushButton::clicked, panel, [this] { PayClick(); });
    QObject::connect(EmergencyStop, &QPushButton::clicked, panel, [this] { EmergencyStopClick(); });
    QObject::connect(Refresh, &QPushButton::clicked, panel, [this] { queueReadings(); });
}

QWidget* HopperPanel::firstControl() const {
    return Count;
}

QWidget* HopperPanel::lastControl() const {
    return Refresh;
}

void HopperPanel::attach(std::uint8_t address) {
    m_device = std::make_unique<devices::Hopper>(m_session.link(), address);
    m_job.reset();
    Show(Coin, {});
    Show(Unpaid, {});
    Progress->setRange(0, 1);
    Progress->reset();
    m_session.setPoll([this] { return step(); });
    m_session.enqueue([this] {
        const auto coin = m_device->coin();
        QString text = coin.ok() ? QString::fromStdString(coin.value.text) : Words(coin.outcome);
        if (coin.ok() && coin.value.amount) text += QStringLiteral("  ") + IdValueText(coin.value);
        Show(Coin, text);
    });
    queueReadings();
    m_session.enqueue([this] { m_session.say(tr("Hopper at %1: ready").arg(m_device->address())); });
}

void HopperPanel::detach() {
    m_job.reset();
    m_device.reset();
}

void HopperPanel::queueReadings() {
    if (!m_device) return;
    m_session.enqueue([this] {
        const auto flags = m_device->testHopper();
        if (!flags.ok())
            Show(Flags, Words(flags.outcome));
        else
            Show(Flags, flags.value.names.empty() ? tr("none set") : QString::fromStdString([&] {
                     std::string all;
                     for (const auto& name : flags.value.names) all += (all.empty() ? "" : ", ") + name;
                     return all;
                 }()));
    });
    m_session.enqueue([this] {
        const auto count = m_device->dispenseCount();
        Show(DispenseCount, count.ok() ? QString::number(count.value) : Words(count.outcome));
    });
}

void HopperPanel::PayClick() {
    if (!m_device || (m_job && !m_job->done() && m_session.polling())) return;
    const auto count = static_cast<std::uint8_t>(Count->value());
    const auto form = static_cast<devices::DispenseForm>(Form->currentIndex());
    m_job = std::make_unique<PayoutJob>(*m_device, count, form);
    Progress->setRange(0, count);
    Progress->setValue(0);
    Show(Unpaid, {});
    m_session.say(tr("Paying %1").arg(count));
    m_session.startPolling();
}

void HopperPanel::EmergencyStopClick() {
    if (!m_device) return;
    if (m_job && !m_job->done()) {
        m_job->stop(devices::StopReason::Interrupted);
        if (!m_session.polling()) m_session.startPolling();
        return;
    }
    m_session.enqueue(
        [this] {
            const auto stop = m_device->emergencyStop();
            m_session.say(stop.ok() ? tr("Emergency stop: %1 unpaid").arg(stop.value)
                                    : tr("Emergency stop: ") + Words(stop.outcome));
        },
        true);
}

devices::Outcome HopperPanel::step() {
    if (!m_job || m_job->done()) {
        m_session.stopPolling();
        return Outcome::Ok;
    }
    const Outcome outcome = m_session.tapped([this] { m_job->step(); });
    showProgress();
    if (m_job->done()) {
        finish();
        return Outcome::Ok;
    }
    return outcome;
}

void HopperPanel::showProgress() {
    const PayoutJob::Report& report = m_job->report();
    Progress->setValue(std::min<int>(report.paid, report.requested));
    if (report.unpaid > 0) Show(Unpaid, tr("%1 unpaid").arg(report.unpaid));
}

void HopperPanel::finish() {
    const PayoutJob::Report& report = m_job->report();
    m_session.stopPolling();
    QString text = tr("Payout ended: %1 of %2 paid").arg(report.paid).arg(report.requested);
    if (report.unpaid > 0) text += tr(", %1 unpaid").arg(report.unpaid);
    if (report.stopped != devices::StopReason::None)
        text += QStringLiteral(" (%1)").arg(tr(devices::StopReasonName(report.stopped)));
    if (report.failure != Outcome::Ok) text += QStringLiteral(" (%1)").arg(Words(report.failure));
    m_session.say(text);
    Show(Unpaid, report.unpaid > 0 ? tr("%1 unpaid").arg(report.unpaid) : QString());
    queueReadings();
}

void HopperPanel::pollingStopped() {
    if (!m_job || m_job->done()) return;
    const PayoutJob::Report& report = m_job->report();
    const int unknown = report.requested - report.paid;
    // The job stays where it was, so nothing is claimed paid that the hopper did not report.
    Show(Unpaid, tr("link lost: %1 paid as far as known, %2 unknown").arg(report.paid).arg(unknown));
}
