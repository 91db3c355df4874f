#pragma once

#include <QCoreApplication>
#include <cstdint>
#include <memory>

#include "cctalk/Transact.h"

class BillPanel;
class CoinPanel;
class ConformancePanel;
class DeviceSession;
class HopperPanel;
class QLabel;
class ServicePanel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

// Page "Uredjaji": an address and "Connect", then the panel for the kind of device that answers
// (coin acceptor, bill validator, hopper) or, for any other kind, its identity and self-check. It
// runs on the console's link, so its frames show on page "Promet" as the console's do.
class DevicesPage {
    Q_DECLARE_TR_FUNCTIONS(DevicesPage)
public:
    enum class Kind { None, CoinAcceptor, BillValidator, Hopper, Other };

    DevicesPage(QWidget* page, cctalk::Link& link);
    ~DevicesPage();

    void ConnectClick();
    Kind kind() const { return m_kind; }
    DeviceSession& session() { return *m_session; }
    CoinPanel& coin() { return *m_coin; }
    BillPanel& bill() { return *m_bill; }
    HopperPanel& hopper() { return *m_hopper; }
    ConformancePanel& conformance() { return *m_conformance; }
    ServicePanel& service() { return *m_service; }

    QWidget* page;
    QLineEdit* Address = nullptr;
    // The six-digit code of a device with packet encryption; empty for one without. Masked, and
    // never written to the status line or a log.
    QLineEdit* Code = nullptr;
    QPushButton* Connect = nullptr;
    QLabel* Identity = nullptr;
    QLabel* SelfCheck = nullptr;
    QLabel* Status = nullptr;
    QStackedWidget* Panels = nullptr;

private:
    void build();
    void connected(std::uint8_t address, const std::string& category);

    Kind m_kind = Kind::None;
    std::unique_ptr<DeviceSession> m_session;
    std::unique_ptr<CoinPanel> m_coin;
    std::unique_ptr<BillPanel> m_bill;
    std::unique_ptr<HopperPanel> m_hopper;
    std::unique_ptr<ConformancePanel> m_conformance;
    std::unique_ptr<ServicePanel> m_service;
};
