#include "devices/page/CoinPanel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "devices/page/DeviceSession.h"
#include "devices/page/PanelParts.h"

using devices::Outcome;

namespace {
enum CoinColumn { kChannel, kId, kValue, kEnabled, kPath };
QString Words(Outcome outcome) {
    return QLatin1String(devices::OutcomeText(outcome));
}
}  // namespace

CoinPanel::CoinPanel(QWidget* panel, DeviceSession& session)
    : panel(panel), events(panel, QStringLiteral("Coin")), m_session(session) {
    build();
}

CoinPanel::~CoinPanel() = default;

void CoinPanel::build() {
    using namespace panel_parts;
    Coins = Table(panel, "Coins", QStringLiteral("Coin table"),
                  {QStringLiteral("Ch"), QStringLiteral("Coin ID"), QStringLiteral("Value"),
                   QStringLiteral("Enabled"), QStringLiteral("Path")});
    Coins->setRowCount(devices::kCoinChannels);
    for (int c = 0; c < devices::kCoinChannels; ++c) SetTextCell(Coins, c, kChannel, QString::number(c + 1));
    const int widths[] = {28, 70, 50, 78};
    for (int c = 0; c < 4; ++c) Coins->setColumnWidth(c, widths[c]);
    Coins->setMinimumWidth(290);
    MasterInhibit = CheckBox(panel, "CoinMasterInhibit", QStringLiteral("Master inhibit"));
    StartStop = Button(panel, "CoinStartStop", QStringLiteral("Start"));
    ClearTotals = Button(panel, "CoinClearTotals", QStringLiteral("Clear totals"));

    auto* top = new QHBoxLayout;
    top->addWidget(MasterInhibit);
    top->addWidget(StartStop);
    top->addStretch(1);
    top->addWidget(ClearTotals);
    auto* right = new QVBoxLayout;
    right->addLayout(top);
    right->addWidget(events.Events, 3);
    right->addWidget(events.Totals, 1);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Coins);
    layout->addLayout(right, 1);

    QWidget::setTabOrder(Coins, MasterInhibit);
    QWidget::setTabOrder(MasterInhibit, StartStop);
    QWidget::setTabOrder(StartStop, ClearTotals);
    QWidget::setTabOrder(ClearTotals, events.Events);
    QWidget::setTabOrder(events.Events, events.Totals);

    QObject::connect(Coins, &QTableWidget::itemChanged, panel, [this](QTableWidgetItem* item) {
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
    QObject::connect(StartStop, &QPushButton::clicked, panel, [this] {
        if (m_session.polling())
            m_session.stopPolling(QStringLiteral("Polling stopped"));
        else
            m_session.startPolling();
    });
    QObject::connect(ClearTotals, &QPushButton::clicked, panel, [this] { events.clearTotals(); });
}

QWidget* CoinPanel::firstControl() const {
    return Coins;
}

QWidget* CoinPanel::lastControl() const {
    return events.Totals;
}

void CoinPanel::attach(std::uint8_t address) {
    m_device = std::make_unique<devices::CoinAcceptor>(m_session.link(), address);
    events.model->clear();
    events.clearTotals();
    m_filling = true;
    for (int c = 0; c < devices::kCoinChannels; ++c) {
        for (int col : {kId, kValue, kPath}) panel_parts::SetTextCell(Coins, c, col, {});
        panel_parts::SetCheckCell(Coins, c, kEnabled, std::nullopt);
    }
    m_filling = false;
    m_session.setPoll([this] { return poll(); });
    for (std::uint8_t ch = 1; ch <= devices::kCoinChannels; ++ch) {
        m_session.enqueue([this, ch] {
            m_device->coinId(ch);
            showChannel(ch);
        });
        m_session.enqueue([this, ch] {
            const auto path = m_device->sorterPath(ch);
            if (path.ok()) panel_parts::SetTextCell(Coins, ch - 1, kPath, QString::number(path.value));
        });
    }
    m_session.enqueue([this] {
        const auto mask = m_device->inhibits();
        if (mask.ok())
            showMask(mask.value);
        else
            m_session.say(QStringLiteral("Inhibits not read: ") + Words(mask.outcome));
    });
    // The first read of the event buffer only sets where counting starts: made now, so the coins
    // that come between "Connect" and "Start" are counted on the first poll.
    m_session.enqueue([this] { m_device->poll(); });
    m_session.enqueue([this] {
        const auto accept = m_device->masterAccept();
        if (accept.ok()) MasterInhibit->setChecked(!accept.value);
        m_session.say(QStringLiteral("Coin acceptor at %1: ready; \"Start\" polls every %2 ms")
                          .arg(m_device->address())
                          .arg(m_session.pollInterval()));
    });
}

void CoinPanel::detach() {
    m_device.reset();
}

void CoinPanel::showChannel(std::uint8_t channel) {
    const auto& id = m_device->knownIds()[channel];
    const int row = channel - 1;
    panel_parts::SetTextCell(Coins, row, kId, id ? QString::fromStdString(id->text) : QStringLiteral("-"));
    panel_parts::SetTextCell(Coins, row, kValue, id && id->programmed ? ValueText(id->value) : QString());
}

void CoinPanel::showMask(std::uint16_t mask) {
    m_filling = true;
    for (int c = 0; c < devices::kCoinChannels; ++c)
        panel_parts::SetCheckCell(Coins, c, kEnabled, ((mask >> c) & 1) != 0);
    m_filling = false;
}

void CoinPanel::writeMask() {
    std::uint16_t mask = 0;
    for (int c = 0; c < devices::kCoinChannels; ++c) {
        const QTableWidgetItem* item = Coins->item(c, kEnabled);
        if (item && item->checkState() == Qt::Checked) mask |= static_cast<std::uint16_t>(1u << c);
    }
    // The box shows what the device says after the write, not what was clicked.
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

devices::Outcome CoinPanel::poll() {
    const devices::PollResult result = m_device->poll();
    if (result.outcome == Outcome::Ok) events.take(result);
    return result.outcome;
}
