#pragma once

#include <QCoreApplication>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "cctalk/PacketCipher.h"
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
    ~DeviceSession();

    // The link the page's steps speak on: the window's, or with a code the window's port behind
    // the packet encryption in the CRC-16 form. Only the page's own frames take that way, so the
    // console's and the other pages' traffic on the same port stays as it is.
    cctalk::Link& link();
    // The six-digit code of the page's device from now on; nothing: its frames go in clear.
    void setCode(const std::optional<cctalk::EncryptionCode>& code);
    bool encrypted() const { return m_coded != nullptr; }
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
    // Brings the coded link's timing and observer in line with the window's link.
    void follow();

    struct CodedLink;

    cctalk::Link& m_link;
    std::unique_ptr<CodedLink> m_coded;
    QLabel* m_status;
    QTimer* m_timer;
    std::deque<std::function<void()>> m_steps;
    std::function<devices::Outcome()> m_poll;
    int m_pollMs = kDefaultPollMs;
    bool m_polling = false;
    int m_failures = 0;
};
