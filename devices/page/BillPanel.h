#pragma once

#include <cstdint>
#include <memory>

#include "devices/BillValidator.h"
#include "devices/page/EventList.h"

class DeviceSession;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;

// The bill validator's panel: the bill table with inhibit boxes, master inhibit, escrow on/off,
// the bill held in escrow with "Accept" and "Return" and the automatic choice, events and totals.
class BillPanel {
public:
    enum class Choice { Ask, Accept, Return };

    BillPanel(QWidget* panel, DeviceSession& session);
    ~BillPanel();

    void attach(std::uint8_t address);
    void detach();
    devices::BillValidator* device() { return m_device.get(); }
    // Whether a bill waits in escrow for "Accept" or "Return".
    bool billHeld() const { return m_held; }

    QWidget* panel;
    QTableWidget* Bills = nullptr;
    QCheckBox* MasterInhibit = nullptr;
    QCheckBox* Escrow = nullptr;
    QPushButton* StartStop = nullptr;
    QPushButton* ClearTotals = nullptr;
    QLabel* EscrowBill = nullptr;
    QPushButton* Accept = nullptr;
    QPushButton* Return = nullptr;
    QComboBox* EscrowChoice = nullptr;
    EventViews events;

    QWidget* firstControl() const;
    QWidget* lastControl() const;

private:
    void build();
    void readType(std::uint8_t type);
    void showMask(std::uint16_t mask);
    void writeMask();
    void showHeld(const devices::DeviceEvent* event);
    void route(devices::RouteAction action);
    devices::Outcome poll();

    DeviceSession& m_session;
    std::unique_ptr<devices::BillValidator> m_device;
    bool m_filling = false;
    bool m_held = false;
    int m_types = 0;
};
