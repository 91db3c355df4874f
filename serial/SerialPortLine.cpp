#include "serial/SerialPortLine.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QSerialPort>
#include <QThread>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "serial/OpenFailure.h"
#include "serial/PortNaming.h"

namespace serial {

namespace {

// Qt reports a port we may not open and one held by another program alike (the lock file, an
// exclusive terminal); the file's own permissions tell them apart.
OpenFailureKind KindOf(QSerialPort::SerialPortError error, const std::string& device) {
    switch (error) {
        case QSerialPort::DeviceNotFoundError:
            return OpenFailureKind::NoDevice;
        case QSerialPort::PermissionError:
#ifdef Q_OS_UNIX
            if (::access(device.c_str(), R_OK | W_OK) != 0 && errno == EACCES)
                return OpenFailureKind::PermissionDenied;
#endif
            return OpenFailureKind::Busy;
        default:
            return OpenFailureKind::Other;
    }
}

// The transaction runs blocking on the UI thread, so this line never relies on the event loop:
// reads pull from the OS with waitForReadyRead and writes are pushed out with flush().
class SerialPortLine final : public Line {
public:
    explicit SerialPortLine(std::string deviceName) : m_deviceName(std::move(deviceName)) {
        // An unplugged adapter or a pseudo-terminal whose far end has gone keeps the read notifier
        // firing with errors; left open, the window's event loop would spin on it for good. Such a
        // port is closed, so every later call sees a closed line until the port is opened again.
        QObject::connect(
            &m_port, &QSerialPort::errorOccurred, &m_port, [this](QSerialPort::SerialPortError error) {
                if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError || m_gone) return;
                if (!deviceGone(error)) return;
                m_gone = true;
                // Closing inside QSerialPort's own notification would pull its buffer away mid-read:
                // our next call closes it, or the event loop does when it gets there first.
                QMetaObject::invokeMethod(
                    &m_port,
                    [this, generation = m_generation] {
                        if (generation == m_generation) close();
                    },
                    Qt::QueuedConnection);
            });
    }
    ~SerialPortLine() override { close(); }

    bool open() override {
        close();
        // A full path (a USB adapter, a pseudo-terminal's slave) is used as it is.
        m_port.setPortName(QString::fromStdString(m_deviceName));
        if (!m_port.open(QIODevice::ReadWrite)) {
            m_openFailure = DescribeOpenFailure(m_deviceName, KindOf(m_port.error(), m_deviceName),
                                                m_port.errorString().toStdString());
            return false;
        }
        m_openFailure.clear();
        // Far more than any reader here leaves unread, so nothing is lost; a device that floods the
        // line while nobody reads is held back by the driver instead of filling the memory.
        m_port.setReadBufferSize(kReadBufferBytes);
        return true;
    }
    void close() override {
        if (m_port.isOpen()) m_port.close();
        m_port.clearError();
        m_gone = false;
        ++m_generation;
    }
    bool isOpen() const override { return m_port.isOpen(); }
    std::string openFailure() const override { return m_openFailure; }

    bool setBaudRate(int rate) override { return m_port.setBaudRate(rate); }
    bool setFrame(int parityCode, int stopCode, int dataBits) override {
        static constexpr QSerialPort::Parity kParity[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                          QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                          QSerialPort::SpaceParity};
        static constexpr QSerialPort::StopBits kStop[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                          QSerialPort::TwoStop};
        if (parityCode < 0 || parityCode > 4 || stopCode < 0 || stopCode > 2 || dataBits < 5 || dataBits > 8)
            return false;
        bool ok = m_port.setParity(kParity[parityCode]);
        ok = m_port.setStopBits(kStop[stopCode]) && ok;
        ok = m_port.setDataBits(static_cast<QSerialPort::DataBits>(dataBits)) && ok;
        return ok;
    }
    // A pseudo-terminal has no modem lines; the refusal is reported and otherwise harmless.
    bool setDtr(bool on) override { return settle(m_port.setDataTerminalReady(on)); }
    bool setRts(bool on) override { return settle(m_port.setRequestToSend(on)); }

    int write(const std::uint8_t* data, int count, bool drain) override {
        if (m_gone) close();
        if (!m_port.isOpen()) return -1;
        const qint64 queued = m_port.write(reinterpret_cast<const char*>(data), count);
        if (queued < 0) return -1;
        m_port.flush();
        if (drain) {
            QDeadlineTimer deadline(kDrainLimitMs);
            while (m_port.isOpen() && m_port.bytesToWrite() > 0 && !deadline.hasExpired())
                if (!m_port.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) break;
        }
        return static_cast<int>(queued);
    }

    int readByte() override {
        if (!m_port.isOpen()) return -1;
        if (m_port.bytesAvailable() == 0) {
            m_port.waitForReadyRead(0);  // takes in what the OS has received
            m_port.clearError();         // its timeout is no fault of the line
        }
        if (m_gone) close();
        if (!m_port.isOpen()) return -1;
        char c = 0;
        if (m_port.bytesAvailable() == 0 || !m_port.getChar(&c)) return -1;
        return static_cast<std::uint8_t>(c);
    }

    void clearInput() override {
        if (m_port.isOpen()) m_port.clear(QSerialPort::Input);
    }

    void waitForByte(int ms) override {
        if (ms <= 0) return;
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            if (m_gone) close();
            if (!m_port.isOpen()) break;
            if (m_port.bytesAvailable() > 0) return;
            const bool ready = m_port.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
            if (m_port.bytesAvailable() > 0) return;
            const QSerialPort::SerialPortError error = m_port.error();
            m_port.clearError();
            // A line that reports a fault (a hung-up pseudo-terminal, an unplugged adapter)
            // would wake at once forever; sleep out the rest instead.
            if (!ready && error != QSerialPort::NoError && error != QSerialPort::TimeoutError) break;
        }
        const qint64 left = deadline.remainingTime();
        if (left > 0) QThread::msleep(static_cast<unsigned long>(left));
    }

private:
    static constexpr int kDrainLimitMs = 5000;
    static constexpr qint64 kReadBufferBytes = 64 * 1024;

    // Whether an error means the device itself has gone, not just one failed call (a write that
    // found the driver's buffer full reports a resource error too).
    bool deviceGone(QSerialPort::SerialPortError error) const {
#ifdef Q_OS_UNIX
        (void)error;
        pollfd p{static_cast<int>(m_port.handle()), 0, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
        return error == QSerialPort::ResourceError;
#endif
    }

    bool settle(bool ok) {
        if (!ok) m_port.clearError();
        return ok;
    }

    std::string m_deviceName;
    std::string m_openFailure;
    bool m_gone = false;        // the device went away; the port is closed at the next chance
    unsigned m_generation = 0;  // counts closes, so a deferred close never hits a reopened port
    QSerialPort m_port;
};

}  // namespace

std::unique_ptr<Line> MakeSerialPortLine(const std::string& deviceName) {
    return std::make_unique<SerialPortLine>(deviceName);
}

LineFactory RealLineFactory() {
    return [](int port) { return MakeSerialPortLine(PortDeviceName(port)); };
}

}  // namespace serial
