#include "devices/page/DevicesPage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "cctalk/PacketCipher.h"
#include "devices/Device.h"
#include "devices/page/BillPanel.h"
#include "devices/page/CoinPanel.h"
#include "devices/page/ConformancePanel.h"
#include "devices/page/DeviceSession.h"
#include "devices/page/HopperPanel.h"
#include "devices/page/PanelParts.h"
#include "devices/page/ServicePanel.h"

using panel_parts::Show;
using panel_parts::Words;

namespace {
constexpr int kOtherPanel = 0;
constexpr int kCoinPanel = 1;
constexpr int kBillPanel = 2;
constexpr int kHopperPanel = 3;

QString IdentityText(const cctalk::DeviceIdentity& id) {
    QStringList parts;
    const auto add = [&](const char* prefix, const std::optional<std::string>& field) {
        if (field && !field->empty())
            parts << QCoreApplication::translate("DevicesPage", prefix) + QString::fromStdString(*field);
    };
    add("", id.manufacturer);
    add("", id.category);
    add("", id.product);
    add(QT_TRANSLATE_NOOP("DevicesPage", "build "), id.buildCode);
    if (id.serial) parts << QCoreApplication::translate("DevicesPage", "serial %1").arg(*id.serial);
    add(QT_TRANSLATE_NOOP("DevicesPage", "software "), id.softwareRevision);
    return parts.isEmpty() ? QCoreApplication::translate("DevicesPage", "(no identity read)")
                           : parts.join(QStringLiteral("  "));
}
}  // namespace

DevicesPage::DevicesPage(QWidget* page, cctalk::Link& link) : page(page) {
    Status = panel_parts::Label(page, "DeviceStatus", tr("Device status"));
    m_session = std::make_unique<DeviceSession>(page, link, Status);
    build();
}

DevicesPage::~DevicesPage() = default;

void DevicesPage::build() {
    Address = new QLineEdit(QStringLiteral("2"), page);
    Address->setObjectName(QStringLiteral("DeviceAddress"));
    Address->setAccessibleName(tr("Device address"));
    Address->setValidator(new QIntValidator(2, 255, Address));
    Address->setMaximumWidth(48);
    auto* addressLabel = new QLabel(tr("&Address:"), page);
    addressLabel->setBuddy(Address);
    Code = new QLineEdit(page);
    Code->setObjectName(QStringLiteral("DeviceCode"));
    Code->setAccessibleName(tr("Encryption code"));
    Code->setEchoMode(QLineEdit::Password);
    Code->setMaxLength(6);
    Code->setMaximumWidth(72);
    Code->setToolTip(tr("The six-digit code of a device with packet encryption; empty for none"));
    auto* codeLabel = new QLabel(tr("C&ode:"), page);
    codeLabel->setBuddy(Code);
    Connect = new QPushButton(tr("Connect"), page);
    Connect->setObjectName(QStringLiteral("DeviceConnect"));
    Connect->setAccessibleName(tr("Connect"));
    Identity = panel_parts::Label(page, "DeviceIdentity", tr("Device identity"));
    SelfCheck = panel_parts::Label(page, "DeviceSelfCheck", tr("Device self-check"));

    Panels = new QStackedWidget(page);
    Panels->setObjectName(QStringLiteral("DevicePanels"));
    Panels->addWidget(new QWidget);  // any other kind: identity and self-check only
    auto* coinPanel = new QWidget;
    coinPanel->setObjectName(QStringLiteral("CoinPanel"));
    auto* billPanel = new QWidget;
    billPanel->setObjectName(QStringLiteral("BillPanel"));
    auto* hopperPanel = new QWidget;
    hopperPanel->setObjectName(QStringLiteral("HopperPanel"));
    Panels->addWidget(coinPanel);
    Panels->addWidget(billPanel);
    Panels->addWidget(hopperPanel);
    m_coin = std::make_unique<CoinPanel>(coinPanel, *m_session);
    m_bill = std::make_unique<BillPanel>(billPanel, *m_session);
    m_hopper = std::make_unique<HopperPanel>(hopperPanel, *m_session);
    m_conformance = std::make_unique<ConformancePanel>(page, *m_session);
    // Service is folded away until asked for, so the panels keep their room at the opening size.
    auto* serviceBox = new QGroupBox(tr("Service"), page);
    serviceBox->setObjectName(QStringLiteral("ServiceBox"));
    serviceBox->setCheckable(true);
    serviceBox->setChecked(false);
    auto* servicePanel = new QWidget(serviceBox);
    servicePanel->setObjectName(QStringLiteral("ServicePanel"));
    servicePanel->setVisible(false);
    (new QVBoxLayout(serviceBox))->addWidget(servicePanel);
    QObject::connect(serviceBox, &QGroupBox::toggled, servicePanel, &QWidget::setVisible);
    m_service = std::make_unique<ServicePanel>(servicePanel, *m_session);
    m_service->onMoved = [this](std::uint8_t address) {
        Address->setText(QString::number(address));
        ConnectClick();
    };

    auto* connectRow = new QHBoxLayout;
    connectRow->addWidget(addressLabel);
    connectRow->addWidget(Address);
    connectRow->addWidget(codeLabel);
    connectRow->addWidget(Code);
    connectRow->addWidget(Connect);
    connectRow->addWidget(Identity, 1);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(connectRow);
    layout->addWidget(SelfCheck);
    layout->addWidget(Panels, 1);
    layout->addWidget(m_conformance->widget());
    layout->addWidget(serviceBox);
    layout->addWidget(Status);

    QWidget::setTabOrder(Address, Code);
    QWidget::setTabOrder(Code, Connect);
    QWidget::setTabOrder(Connect, m_coin->firstControl());
    QWidget::setTabOrder(m_coin->lastControl(), m_bill->firstControl());
    QWidget::setTabOrder(m_bill->lastControl(), m_hopper->firstControl());
    QWidget::setTabOrder(m_hopper->lastControl(), m_conformance->Conformance);
    QWidget::setTabOrder(m_conformance->SaveReport, m_service->firstControl());

    m_session->onPollingChanged = [this](bool on) {
        const QString text = on ? tr("Stop") : tr("Start");
        for (QPushButton* b : {m_coin->StartStop, m_bill->StartStop}) {
            b->setText(text);
            b->setAccessibleName(text);
        }
        if (!on) m_hopper->pollingStopped();
    };
    QObject::connect(Connect, &QPushButton::clicked, page, [this] { ConnectClick(); });
    QObject::connect(Address, &QLineEdit::returnPressed, page, [this] { ConnectClick(); });
    QObject::connect(Code, &QLineEdit::returnPressed, page, [this] { ConnectClick(); });
}

void DevicesPage::ConnectClick() {
    // The panels let go of their devices first, so stopping the polls finds no payout to cut short.
    m_coin->detach();
    m_bill->detach();
    m_hopper->detach();
    m_conformance->detach();
    m_service->detach();
    m_session->reset();
    m_session->setCode(std::nullopt);
    m_kind = Kind::None;
    Panels->setCurrentIndex(kOtherPanel);
    Show(Identity, {});
    Show(SelfCheck, {});
    bool ok = false;
    const int address = Address->text().toInt(&ok);
    if (!ok || address < 2 || address > 255) {
        m_session->say(tr("The address is a number 2..255"));
        return;
    }
    std::optional<cctalk::EncryptionCode> code;
    if (!Code->text().isEmpty()) {
        // The words never quote the text typed: it may be a mistyped code.
        code = cctalk::EncryptionCode::parse(Code->text().toStdString());
        if (!code) {
            m_session->say(tr("The encryption code is six digits 0-9, or empty for a device without"));
            return;
        }
    }
    if (!m_session->portOpen()) {
        m_session->say(tr("No port is open: open one on page \"CCTalk\""));
        return;
    }
    m_session->setCode(code);
    m_session->say(code ? tr("Connecting to %1 with its encryption code").arg(address)
                        : tr("Connecting to %1").arg(address));
    const auto a = static_cast<std::uint8_t>(address);
    m_session->enqueue([this, a] {
        devices::Device device(m_session->link(), a);
        const auto category = device.category();
        if (!category.ok()) {
            // With a code, silence and a reply that does not add up are what a wrong code gives.
            const bool wrongCode =
                m_session->encrypted() && (category.outcome == devices::Outcome::NoReply ||
                                           category.outcome == devices::Outcome::BadChecksum);
            m_session->say(tr("Address %1: %2")
                               .arg(a)
                               .arg(wrongCode ? tr("no valid reply: a wrong encryption code?")
                                              : Words(category.outcome)));
            return;
        }
        connected(a, category.value);
    });
}

void DevicesPage::connected(std::uint8_t address, const std::string& category) {
    m_conformance->attach(address);
    // The identity and the device's own test come first, whatever its kind.
    m_session->enqueue([this, address] {
        devices::Device device(m_session->link(), address);
        Show(Identity, IdentityText(device.identity()));
    });
    m_session->enqueue([this, address] {
        devices::Device device(m_session->link(), address);
        const auto check = device.selfCheck();
        if (!check.ok()) {
            Show(SelfCheck, tr("Self-check: ") + Words(check.outcome));
            return;
        }
        QString text = tr("Self-check: ") + QString::fromStdString(check.value.name);
        if (check.value.extra) text += QStringLiteral(" (%1)").arg(*check.value.extra);
        Show(SelfCheck, text);
    });
    const devices::DeviceCategory kind = devices::CategoryOf(category);
    if (kind == devices::DeviceCategory::Other) {
        m_kind = Kind::Other;
        m_session->enqueue([this, address, category] {
            m_session->say(tr("Address %1 is a %2: identity and self-check only")
                               .arg(address)
                               .arg(QString::fromStdString(category)));
        });
        m_service->attach(address);
        return;
    }
    m_session->enqueue([this, address] {
        devices::Device device(m_session->link(), address);
        const auto priority = device.pollingPriority();
        m_session->setPollInterval(priority.ok() && priority.value.intervalMs
                                       ? *priority.value.intervalMs
                                       : DeviceSession::kDefaultPollMs);
    });
    switch (kind) {
        case devices::DeviceCategory::CoinAcceptor:
            m_kind = Kind::CoinAcceptor;
            Panels->setCurrentIndex(kCoinPanel);
            m_coin->attach(address);
            break;
        case devices::DeviceCategory::BillValidator:
            m_kind = Kind::BillValidator;
            Panels->setCurrentIndex(kBillPanel);
            m_bill->attach(address);
            break;
        default:
            m_kind = Kind::Hopper;
            Panels->setCurrentIndex(kHopperPanel);
            m_hopper->attach(address);
            break;
    }
    m_service->attach(address, kind == devices::DeviceCategory::CoinAcceptor ? m_coin->Coins : nullptr);
}
