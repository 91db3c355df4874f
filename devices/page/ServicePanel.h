#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "devices/TeachJob.h"

class DeviceSession;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;
class QWidget;

// The service part of page "Uredjaji" for the connected device: its address changed and verified
// (the page then reconnects at the new address), the coin table's sorter paths edited in place and
// the default path, the four counters, teaching a channel with an abort, and the PIN. Every action
// is a step of the page's session over the device layer's service jobs.
class ServicePanel {
    Q_DECLARE_TR_FUNCTIONS(ServicePanel)
public:
    // The coin table's columns of coin IDs and sorter paths.
    static constexpr int kIdColumn = 1;
    static constexpr int kPathColumn = 4;
    static constexpr int kTeachStatusMs = 200;

    ServicePanel(QWidget* panel, DeviceSession& session);
    ~ServicePanel();

    // A device answered at address. coins: a coin acceptor's table, whose path cells become editable.
    void attach(std::uint8_t address, QTableWidget* coins = nullptr);
    void detach();
    // Told the new address once a move is verified, so the page connects there.
    std::function<void(std::uint8_t)> onMoved;

    QWidget* panel;
    QLineEdit* NewAddress = nullptr;
    QPushButton* ChangeAddress = nullptr;
    QSpinBox* DefaultPath = nullptr;
    QPushButton* SetDefaultPath = nullptr;
    QLabel* Counters = nullptr;
    QPushButton* ReadCounters = nullptr;
    QSpinBox* TeachChannel = nullptr;
    QPushButton* Teach = nullptr;
    QPushButton* AbortTeach = nullptr;
    QLabel* TeachProgress = nullptr;
    QLineEdit* Pin = nullptr;
    QPushButton* EnterPin = nullptr;
    QLabel* Result = nullptr;

    QWidget* firstControl() const;
    QWidget* lastControl() const;

private:
    void build();
    void setEnabled(bool on);
    void changeAddress();
    void pathEdited(int row);
    void writeDefaultPath();
    void readCounters();
    void startTeach();
    void teachStep();
    void enterPin();

    DeviceSession& m_session;
    std::optional<std::uint8_t> m_address;
    bool m_moved = false;  // the page reconnects after a move: its result stays in view
    QTableWidget* m_coins = nullptr;
    QMetaObject::Connection m_pathEdits;
    std::unique_ptr<devices::TeachJob> m_teach;
    std::unique_ptr<devices::Device> m_teachDevice;
    QTimer* m_teachTimer = nullptr;
};
