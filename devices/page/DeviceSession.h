#pragma once

#include <QCoreApplication>
#include <QString>
#include <deque>
#include <functional>

#include "cctalk/Transact.h"
#include "devices/Device.h"

class QLabel;
class QTimer;
class QWidget;

// The page's turn on the link: a queue of steps, each one transaction (or one short exchange the
// device layer makes in one call), run one per tick of a timer on the window's event loop, so a key
// press never waits behind more than one transaction and the console's commands slot in between.
// When the queue is empty the poll runs at the poll interval; failures go to the status line.
class DeviceSession {
    Q_DECLARE_TR_FUNCTIONS(DeviceSession)
public:
    static constexpr int kDefaultPollMs = 200;
    static constexpr int kFailuresToStop = 5;

    DeviceSession(QWidget* owner, cctalk::Link& link, QLabel* status);

    cctalk::Link& link() { return m_link; }
    // Whether the port chosen on page "CCTalk" is open.
    bool portOpen() const;

    // Runs step on a coming tick, after those queued before it (first: before them).
    void enqueue(std::function<void()> step, bool first = false);
    // Forgets queued steps and stops polling: a new device is being connected.
    void reset();
    bool busy() const { return !m_steps.empty(); }

    // The poll: one transaction that returns its outcome; the session counts failures in a row.
    void setPoll(std::function<devices::Outcome()> poll);
    void setPollInterval(int ms);
    int pollInterval() const { return m_pollMs; }
    void startPolling();
    void stopPolling(const QString& why = {});
    bool polling() const { return m_polling; }
    int failuresInARow() const { return m_failures; }
    // Told when polling stops or starts, so the panels' buttons can follow.
    std::function<void(bool)> onPollingChanged;

    // Runs fn and returns the outcome of the last transaction it made on the link (Ok for none),
    // for the device layer's steps that keep their transactions' outcomes to themselves.
    devices::Outcome tapped(const std::function<void()>& fn);

    // The status line: what went wrong last, or what is going on.
    void say(const QString& text);
    QString status() const;

    // One tick: a queued step, else a poll when polling. Public for tests that step the page.
    void tick();
    QTimer* timer() { return m_timer; }

private:
    void schedule();

    cctalk::Link& m_link;
    QLabel* m_status;
    QTimer* m_timer;
    std::deque<std::function<void()>> m_steps;
    std::function<devices::Outcome()> m_poll;
    int m_pollMs = kDefaultPollMs;
    bool m_polling = false;
    int m_failures = 0;
};
