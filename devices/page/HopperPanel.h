#pragma once

#include <QCoreApplication>
#include <cstdint>
#include <memory>

#include "devices/Hopper.h"
#include "devices/PayoutJob.h"

class DeviceSession;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QWidget;

// The hopper's panel: its coin, "Pay" with a count and the dispense form, the payout's progress
// with the unpaid coins in red, "Emergency stop", the test flags in words and the dispense count.
// A payout runs as the page's poll, one step of the job per tick.
class HopperPanel {
    Q_DECLARE_TR_FUNCTIONS(HopperPanel)
public:
    HopperPanel(QWidget* panel, DeviceSession& session);
    ~HopperPanel();

    void attach(std::uint8_t address);
    void detach();
    devices::Hopper* device() { return m_device.get(); }
    const devices::PayoutJob* job() const { return m_job.get(); }
    // Polling stopped (the link failed, the port closed): a payout under way is cut short, what is
    // known paid stays and the rest is unknown.
    void pollingStopped();

    QWidget* panel;
    QLabel* Coin = nullptr;
    QSpinBox* Count = nullptr;
    QComboBox* Form = nullptr;
    QPushButton* Pay = nullptr;
    QPushButton* EmergencyStop = nullptr;
    QProgressBar* Progress = nullptr;
    QLabel* Unpaid = nullptr;
    QLabel* Flags = nullptr;
    QLabel* DispenseCount = nullptr;
    QPushButton* Refresh = nullptr;

    QWidget* firstControl() const;
    QWidget* lastControl() const;

private:
    void build();
    void PayClick();
    void EmergencyStopClick();
    void queueReadings();
    devices::Outcome step();
    void showProgress();
    void finish();

    DeviceSession& m_session;
    std::unique_ptr<devices::Hopper> m_device;
    std::unique_ptr<devices::PayoutJob> m_job;
};
