#include "devices/page/CoinPanel.h"

#include <QTableWidget>

#include "devices/page/DeviceSession.h"
#include "devices/page/PanelParts.h"

namespace {
enum CoinColumn { kChannel, kId, kValue, kEnabled, kPath };
}  // namespace

CoinPanel::CoinPanel(QWidget* panel, DeviceSession& session)
    : AcceptorPanel(panel, session,
                    {"Coin",
                     "Coins",
                     tr("Coin table"),
                     {tr("Ch"), tr("Coin ID"), tr("Value"), tr("Enabled"), tr("Path")},
                     kEnabled,
                     tr("Coin acceptor"),
                     devices::DeviceCategory::CoinAcceptor}) {
    Coins = m_table;
    Coins->setRowCount(devices::kCoinChannels);
    for (int c = 0; c < devices::kCoinChannels; ++c)
        panel_parts::SetTextCell(Coins, c, kChannel, QString::number(c + 1));
    panel_parts::FitColumns(Coins, {28, 70, 62, 78, 40});
    layOut({});
}

CoinPanel::~CoinPanel() = default;

void CoinPanel::attach(std::uint8_t address) {
    m_device = std::make_unique<devices::CoinAcceptor>(m_session.link(), address);
    begin(std::make_unique<devices::AcceptorWatch>(*m_device));
    filling([this] {
        for (int c = 0; c < devices::kCoinChannels; ++c) {
            for (int col : {kId, kValue, kPath}) panel_parts::SetTextCell(Coins, c, col, {});
            panel_parts::SetCheckCell(Coins, c, kEnabled, std::nullopt);
        }
    });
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
    queueLastReads();
}

void CoinPanel::detach() {
    end();
    m_device.reset();
}

void CoinPanel::showChannel(std::uint8_t channel) {
    const auto& id = m_device->knownIds()[channel];
    const int row = channel - 1;
    panel_parts::SetTextCell(Coins, row, kId, id ? QString::fromStdString(id->text) : QStringLiteral("-"));
    panel_parts::SetTextCell(Coins, row, kValue, id && id->programmed ? IdValueText(*id) : QString());
}
