#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "devices/AcceptorWatch.h"
#include "devices/Device.h"
#include "devices/page/EventList.h"

class DeviceSession;
class QCheckBox;
class QLayout;
class QPushButton;
class QTableWidget;
class QWidget;

// What the coin and the bill panels have in common: a table of coins or bills whose "enabled" boxes
// write the inhibit mask, the master inhibit, "Start"/"Stop", "Clear totals", the event list with its
// totals, and what a poll does with a device that restarted.
class AcceptorPanel {
    Q_DECLARE_TR_FUNCTIONS(AcceptorPanel)
public:
    struct Names {
        const char* prefix;      // "Coin" or "Bill": the start of every control's object name
        const char* table;       // the table's object name
        QString tableName;       // its accessible name
        QStringList titles;      // its columns; the "enabled" column is enabledColumn
        int enabledColumn;
        QString deviceName;      // "Coin acceptor" or "Bill validator"
        devices::DeviceCategory category;
    };

    AcceptorPanel(QWidget* panel, DeviceSession& session, Names names);
    virtual ~AcceptorPanel();

    QWidget* panel;
    QCheckBox* MasterInhibit = nullptr;
    QPushButton* StartStop = nullptr;
    QPushButton* ClearTotals = nullptr;
    EventViews events;

    QWidget* firstControl() const;
    QWidget* lastControl() const;

protected:
    // The table and the first row of controls; what the panel adds goes after the master inhibit
    // (topExtras) and in a row of its own below (secondRow, its controls in tab order).
    void layOut(std::initializer_list<QWidget*> topExtras, QLayout* secondRow = nullptr,
                std::initializer_list<QWidget*> secondRowTabs = {});
    // A device answered: forgets the last one's events and totals and makes the watch's polls this
    // panel's.
    void begin(std::unique_ptr<devices::AcceptorWatch> watch);
    // The device is gone: the controls write to nothing until the next begin.
    void end() {
        m_device = nullptr;
        m_watch.reset();
    }
    // Queues the reads every acceptor ends its connect with: the inhibits, the event buffer's starting
    // point, the master inhibit, then "ready".
    void queueLastReads();
    void queueInhibitRead();
    // The table's "enabled" boxes from a mask, one bit per row.
    void showMask(std::uint16_t mask);
    // Runs fn with the "enabled" boxes' changes not taken for the user's.
    template <class Fn>
    void filling(Fn fn) {
        m_filling = true;
        fn();
        m_filling = false;
    }
    // Each poll's events, after the list has them.
    virtual void took(const devices::PollResult&) {}

    QTableWidget* m_table = nullptr;
    DeviceSession& m_session;

private:
    void writeMask();
    // The mask read and shown, as the very next step.
    void readMaskNext();
    void readMasterInhibit();
    devices::Outcome poll();
    // A device that restarted may have come back as another kind, with its inhibits as it starts.
    void afterReset();

    Names m_names;
    devices::Device* m_device = nullptr;
    // The page routes escrowed bills itself, as its buttons do; the watch only polls.
    std::unique_ptr<devices::AcceptorWatch> m_watch;
    bool m_filling = false;
};
