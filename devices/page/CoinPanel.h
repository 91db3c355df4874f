#pragma once

#include <QCoreApplication>
#include <cstdint>
#include <memory>

#include "devices/CoinAcceptor.h"
#include "devices/page/AcceptorPanel.h"

// The coin acceptor's panel: the coin table with its "enabled" boxes and sorter paths, the master
// inhibit, polling and the event list with its totals.
class CoinPanel : public AcceptorPanel {
    Q_DECLARE_TR_FUNCTIONS(CoinPanel)
public:
    CoinPanel(QWidget* panel, DeviceSession& session);
    ~CoinPanel() override;

    // A coin acceptor answered at address: queues the reads of its table.
    void attach(std::uint8_t address);
    void detach();
    devices::CoinAcceptor* device() { return m_device.get(); }

    QTableWidget* Coins = nullptr;

private:
    void showChannel(std::uint8_t channel);

    std::unique_ptr<devices::CoinAcceptor> m_device;
};
