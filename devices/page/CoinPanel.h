#pragma once

#include <cstdint>
#include <memory>

#include "devices/CoinAcceptor.h"
#include "devices/page/EventList.h"

class DeviceSession;
class QCheckBox;
class QPushButton;
class QTableWidget;
class QWidget;

// The coin acceptor's panel: the coin table with its "enabled" boxes, the master inhibit, polling
// and the event list with its totals.
class CoinPanel {
public:
    CoinPanel(QWidget* panel, DeviceSession& session);
    ~CoinPanel();

    // A coin acceptor answered at address: queues the reads of its table.
    void attach(std::uint8_t address);
    void detach();
    devices::CoinAcceptor* device() { return m_device.get(); }

    QWidget* panel;
    QTableWidget* Coins = nullptr;
    QCheckBox* MasterInhibit = nullptr;
    QPushButton* StartStop = nullptr;
    QPushButton* ClearTotals = nullptr;
    EventViews events;

    QWidget* firstControl() const;
    QWidget* lastControl() const;

private:
    void build();
    void showChannel(std::uint8_t channel);
    void showMask(std::uint16_t mask);
    void writeMask();
    devices::Outcome poll();

    DeviceSession& m_session;
    std::unique_ptr<devices::CoinAcceptor> m_device;
    bool m_filling = false;
};
