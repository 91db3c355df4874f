#pragma once

#include <QCoreApplication>
#include <cstdint>
#include <memory>

#include "devices/BillValidator.h"
#include "devices/page/AcceptorPanel.h"

class QComboBox;
class QLabel;

// The bill validator's panel: the bill table with inhibit boxes, master inhibit, escrow on/off,
// the bill held in escrow with "Accept" and "Return" and the automatic choice, events and totals.
class BillPanel : public AcceptorPanel {
    Q_DECLARE_TR_FUNCTIONS(BillPanel)
public:
    enum class Choice { Ask, Accept, Return };

    BillPanel(QWidget* panel, DeviceSession& session);
    ~BillPanel() override;

    void attach(std::uint8_t address);
    void detach();
    devices::BillValidator* device() { return m_device.get(); }
    // Whether a bill waits in escrow for "Accept" or "Return".
    bool billHeld() const { return m_held; }

    QTableWidget* Bills = nullptr;
    QCheckBox* Escrow = nullptr;
    QLabel* EscrowBill = nullptr;
    QPushButton* Accept = nullptr;
    QPushButton* Return = nullptr;
    QComboBox* EscrowChoice = nullptr;

private:
    void readType(std::uint8_t type);
    void readScalings();
    void showHeld(const devices::DeviceEvent* event);
    void route(devices::RouteAction action);
    void took(const devices::PollResult& result) override;

    std::unique_ptr<devices::BillValidator> m_device;
    bool m_held = false;
};
