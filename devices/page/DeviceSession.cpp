#include "devices/page/DeviceSession.h"

#include <QLabel>
#include <QTimer>
#include <optional>

#include "devices/page/PanelParts.h"

DeviceSession::DeviceSession(QWidget* owner, cctalk::Link& link, QLabel* status)
    : m_link(link), m_status(status), m_timer(new QTimer(owner)) {
    m_timer->setObjectName(QStringLiteral("UredjajiTimer"));
    m_timer->setSingleShot(true);
    QObject::connect(m_timer, &QTimer::timeout, owner, [this] { tick(); });
}

bool DeviceSession::portOpen() const {
    return m_link.sio.isOpen(m_link.comPort);
}

void DeviceSession::enqueue(std::function<void()> step, bool first) {
    if (first)
        m_steps.push_front(std::move(step));
    else
        m_steps.push_back(std::move(step));
    schedule();
}

void DeviceSession::reset() {
    m_steps.clear();
    m_polling = false;
    m_failures = 0;
    m_poll = nullptr;
    m_timer->stop();
    if (onPollingChanged) onPollingChanged(false);
}

void DeviceSession::setPoll(std::function<devices::Outcome()> poll) {
    m_poll = std::move(poll);
}

void DeviceSession::setPollInterval(int ms) {
    m_pollMs = ms > 0 ? ms : kDefaultPollMs;
}

void DeviceSession::startPolling() {
    if (!m_poll) return;
    m_polling = true;
    m_failures = 0;
    say(tr("Polling every %1 ms").arg(m_pollMs));
    if (onPollingChanged) onPollingChanged(true);
    schedule();
}

void DeviceSession::stopPolling(const QString& why) {
    const bool was = m_polling;
    m_polling = false;
    if (!why.isEmpty()) say(why);
    if (was && onPollingChanged) onPollingChanged(false);
    schedule();
}

namespace {
// Hands everything on to the observer it stands in for, keeping the status each transaction ended with.
class StatusTap : public cctalk::LinkObserver {
public:
    explicit StatusTap(cctalk::LinkObserver* next) : m_next(next) {}
    void sent(const std::uint8_t* bytes, std::size_t count) override {
        if (m_next) m_next->sent(bytes, count);
    }
    void received(std::uint8_t byte) override {
        if (m_next) m_next->received(byte);
    }
    void transactionEnded(std::uint16_t status) override {
        last = status;
        if (m_next) m_next->transactionEnded(status);
    }
    void heard(const std::uint8_t* bytes, std::size_t count) override {
        if (m_next) m_next->heard(bytes, count);
    }
    std::optional<std::uint16_t> last;
    cctalk::LinkObserver* next() const { return m_next; }

private:
    cctalk::LinkObserver* m_next;
};
}  // namespace

devices::Outcome DeviceSession::tapped(const std::function<void()>& fn) {
    StatusTap tap(m_link.observer);
    m_link.observer = &tap;
    fn();
    m_link.observer = tap.next();
    if (!tap.last) return devices::Outcome::Ok;
    cctalk::TCcFrame frame;
    frame.Status = *tap.last;
    return devices::OutcomeOf(frame);
}

void DeviceSession::say(const QString& text) {
    m_status->setText(text);
    m_status->setAccessibleDescription(text);
}

QString DeviceSession::status() const {
    return m_status->text();
}

void DeviceSession::tick() {
    if (!m_steps.empty()) {
        auto step = std::move(m_steps.front());
        m_steps.pop_front();
        if (!portOpen()) {
            m_steps.clear();
            stopPolling(tr("No port is open: open one on page \"CCTalk\""));
            return;
        }
        step();
    } else if (m_polling && m_poll) {
        if (!portOpen()) {
            stopPolling(tr("Polling stopped: the port was closed"));
            return;
        }
        const devices::Outcome outcome = m_poll();
        if (outcome == devices::Outcome::Ok) {
            m_failures = 0;
        } else if (++m_failures >= kFailuresToStop) {
            m_failures = 0;
            stopPolling(tr("Polling stopped: %1 polls failed in a row (%2); \"Start\" resumes")
                            .arg(kFailuresToStop)
                            .arg(panel_parts::Words(outcome)));
            return;
        } else {
            say(tr("Poll failed: %1 (%2 in a row)").arg(panel_parts::Words(outcome)).arg(m_failures));
        }
    }
    schedule();
}

void DeviceSession::schedule() {
    if (!m_steps.empty()) {
        m_timer->start(0);
    } else if (m_polling) {
        if (!m_timer->isActive()) m_timer->start(m_pollMs);
    } else {
        m_timer->stop();
    }
}
