#include "devices/page/DeviceSession.h"

#include <QLabel>
#include <QTimer>
#include <optional>

#include "cctalk/EncryptingLine.h"
#include "devices/page/PanelParts.h"
#include "serial/Sio.h"

namespace {
// The window's port as a line the encrypting line can stand on without owning it: the port stays
// the window's, so closing or dropping the page's coded link leaves it open for the other pages.
class BorrowedPort : public serial::Line {
public:
    BorrowedPort(serial::Sio& sio, const std::uint8_t& port) : m_sio(sio), m_port(port) {}

    bool open() override { return isOpen(); }
    void close() override {}
    bool isOpen() const override { return m_sio.isOpen(m_port); }
    bool setBaudRate(int) override { return true; }
    bool setFrame(int, int, int) override { return true; }
    bool setDtr(bool) override { return true; }
    bool setRts(bool) override { return true; }
    int write(const std::uint8_t* data, int count, bool drain) override {
        serial::Line* l = port();
        return l ? l->write(data, count, drain) : -1;
    }
    int readByte() override {
        serial::Line* l = port();
        return l ? l->readByte() : -1;
    }
    void clearInput() override {
        if (serial::Line* l = port()) l->clearInput();
    }
    void waitForByte(int ms) override { m_sio.SioWaitRx(m_port, ms); }

private:
    serial::Line* port() const { return m_sio.isOpen(m_port) ? m_sio.line(m_port) : nullptr; }

    serial::Sio& m_sio;
    const std::uint8_t& m_port;  // the port chosen on page "CCTalk", followed as it changes
};
}  // namespace

// A Sio of its own whose one port is the encrypting line over the window's port.
struct DeviceSession::CodedLink {
    CodedLink(cctalk::Link& window, const cctalk::EncryptionCode& code)
        : sio([&window, code](int) -> std::unique_ptr<serial::Line> {
              return std::make_unique<cctalk::EncryptingLine>(
                  std::make_unique<BorrowedPort>(window.sio, window.comPort), code);
          }),
          link{sio, port} {}

    serial::Sio sio;
    const std::uint8_t port = 0;
    cctalk::Link link;
};

DeviceSession::DeviceSession(QWidget* owner, cctalk::Link& link, QLabel* status)
    : m_link(link), m_status(status), m_timer(new QTimer(owner)) {
    m_timer->setObjectName(QStringLiteral("UredjajiTimer"));
    m_timer->setSingleShot(true);
    QObject::connect(m_timer, &QTimer::timeout, owner, [this] { tick(); });
}

DeviceSession::~DeviceSession() = default;

cctalk::Link& DeviceSession::link() {
    return m_coded ? m_coded->link : m_link;
}

void DeviceSession::setCode(const std::optional<cctalk::EncryptionCode>& code) {
    m_coded = code ? std::make_unique<CodedLink>(m_link, *code) : nullptr;
    follow();
}

void DeviceSession::follow() {
    if (!m_coded) return;
    // The window's timing and traffic view hold for the page's frames as for the console's.
    cctalk::Link& coded = m_coded->link;
    coded.checksum = cctalk::ChecksumForm::Crc16;
    coded.firstByte = m_link.firstByte;
    coded.collectQuiet = m_link.collectQuiet;
    coded.observer = m_link.observer;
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
    follow();
    fn();
    m_link.observer = tap.next();
    follow();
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
        follow();
        step();
    } else if (m_polling && m_poll) {
        if (!portOpen()) {
            stopPolling(tr("Polling stopped: the port was closed"));
            return;
        }
        follow();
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
