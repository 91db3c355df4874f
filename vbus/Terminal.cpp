#include "vbus/Terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "serial/PosixLine.h"

namespace vbus {

using serial::RateOfSpeed;
using serial::SpeedOfRate;

Terminal::~Terminal() {
    if (m_slave >= 0) ::close(m_slave);
    if (m_master >= 0) ::close(m_master);
}

std::optional<std::string> Terminal::open() {
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        return std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
    const char* name = ptsname(m_master);
    if (!name) return "cannot name the pseudo-terminal";
    m_slavePath = name;
    m_slave = ::open(name, O_RDWR | O_NOCTTY);
    termios tio{};
    if (m_slave < 0 || tcgetattr(m_slave, &tio) != 0)
        return "cannot open " + m_slavePath + ": " + std::strerror(errno);
    // Raw at once, so that no byte the host sends before configuring the port is mangled.
    cfmakeraw(&tio);
    tcsetattr(m_slave, TCSANOW, &tio);
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    return std::nullopt;
}

SerialPort::~SerialPort() {
    if (m_fd >= 0) ::close(m_fd);
}

std::optional<std::string> SerialPort::open(const std::string& path, int baud) {
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0) return "cannot open " + path + ": " + std::strerror(errno);
    termios tio{};
    if (tcgetattr(m_fd, &tio) != 0) return path + " is not a serial port: " + std::strerror(errno);
    cfmakeraw(&tio);
    // ccTalk is 8 data bits, no parity, one stop bit, no flow control.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSTOPB | CRTSCTS);
    const speed_t speed = SpeedOfRate(baud);
    if (speed == B0 || cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0 ||
        tcsetattr(m_fd, TCSANOW, &tio) != 0)
        return "cannot set " + path + " to " + std::to_string(baud) + " baud: " + std::strerror(errno);
    // What waited on the port before the bus came is not meant for its devices.
    tcflush(m_fd, TCIFLUSH);
    return std::nullopt;
}

int SerialPort::rate() const {
    termios tio{};
    if (m_fd < 0 || tcgetattr(m_fd, &tio) != 0) return 0;
    return RateOfSpeed(cfgetospeed(&tio));
}

bool SerialPort::setRate(int rate) {
    const speed_t speed = SpeedOfRate(rate);
    termios tio{};
    if (m_fd < 0 || speed == B0 || tcgetattr(m_fd, &tio) != 0) return false;
    tcdrain(m_fd);
    return cfsetispeed(&tio, speed) == 0 && cfsetospeed(&tio, speed) == 0 &&
           tcsetattr(m_fd, TCSANOW, &tio) == 0;
}

int Terminal::hostRate() const {
    // In Linux the master reports the settings the host made on its end.
    termios tio{};
    if (m_master < 0 || tcgetattr(m_master, &tio) != 0) return 0;
    return RateOfSpeed(cfgetospeed(&tio));
}

std::optional<std::string> MakeLink(const std::string& target, const std::string& link) {
    struct stat st {};
    if (lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
        return link + " exists and is not a symbolic link";
    // Replaced in one step, so a host never finds the path missing or half made.
    const std::string temp = link + ".new" + std::to_string(getpid());
    ::unlink(temp.c_str());
    if (symlink(target.c_str(), temp.c_str()) != 0 || rename(temp.c_str(), link.c_str()) != 0) {
        const std::string error = "cannot link " + link + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return error;
    }
    return std::nullopt;
}

void RemoveLink(const std::string& target, const std::string& link) {
    char buffer[4096];
    const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (n > 0 && std::string(buffer, n) == target) ::unlink(link.c_str());
}

void StaleInputGuard::check(double nowMs) {
    if (nowMs < m_nextMs) return;
    m_nextMs = nowMs + m_intervalMs;
    int waiting = 0;
    if (ioctl(m_slave, TIOCINQ, &waiting) != 0) return;
    const bool nothingRead = m_waitingBefore > 0 && waiting >= m_waitingBefore + static_cast<long>(m_written);
    if (nothingRead) {
        tcflush(m_slave, TCIFLUSH);
        waiting = 0;
    }
    m_waitingBefore = waiting;
    m_written = 0;
}

namespace {

volatile sig_atomic_t* g_stop = nullptr;

void OnStopSignal(int) {
    if (g_stop) *g_stop = 1;
}

}  // namespace

sigset_t CatchStopSignals(volatile sig_atomic_t& stop) {
    g_stop = &stop;
    signal(SIGPIPE, SIG_IGN);
    sigset_t blocked, waitMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigprocmask(SIG_BLOCK, &blocked, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return waitMask;
}

}  // namespace vbus
