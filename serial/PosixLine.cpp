#include "serial/PosixLine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/serial.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "serial/NativeLine.h"
#include "serial/OpenFailure.h"

namespace serial {

namespace {

using Clock = std::chrono::steady_clock;

std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The name of this program as /proc shows it, which is what Qt compares a lock's owner against.
std::string ProgramName() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "cctalk";
    const std::string path(buffer, static_cast<std::size_t>(n));
    return path.substr(path.rfind('/') + 1);
}

bool ProcessRuns(long pid) {
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// The lock file of a port, shared with every other program that follows the same rule: created
// anew, holding our pid, and flock()ed for as long as the port is open. A lock whose owner no
// longer runs and that nobody holds is stale and taken over.
class PortLock {
public:
    PortLock() = default;
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;
    ~PortLock() { release(); }

    // False when another process holds the port.
    bool take(const std::string& deviceName) {
        release();
        const std::string path = LockFilePath(deviceName);
        if (path.empty()) return true;  // no lock folder we may write: TIOCEXCL alone guards the port
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd >= 0) {
                if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                    ::close(fd);
                    return false;
                }
                char host[256] = {};
                ::gethostname(host, sizeof host - 1);
                const std::string text = std::to_string(::getpid()) + "\n" + ProgramName() + "\n" + host +
                                         "\n" + FirstLine("/etc/machine-id") + "\n" +
                                         FirstLine("/proc/sys/kernel/random/boot_id") + "\n";
                (void)!::write(fd, text.data(), text.size());
                m_fd = fd;
                m_path = path;
                return true;
            }
            if (errno != EEXIST) return true;  // a lock folder that refuses us: as if there were none
            if (!removeIfStale(path)) return false;
        }
        return false;
    }

    void release() {
        if (m_fd < 0) return;
        ::unlink(m_path.c_str());
        ::close(m_fd);
        m_fd = -1;
        m_path.clear();
    }

private:
    static constexpr long kEmptyLockAgeS = 10;

    static bool removeIfStale(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return errno == ENOENT;  // gone meanwhile: try again
        const bool heldByOther = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        char text[32] = {};
        (void)!::read(fd, text, sizeof text - 1);
        const long pid = std::strtol(text, nullptr, 10);
        // A lock without a pid yet may be one another program has just made and not yet flock()ed:
        // held, unless it has been left empty for longer than any program takes to write it.
        struct stat st {};
        const bool fresh =
            pid <= 0 && ::fstat(fd, &st) == 0 && ::time(nullptr) - st.st_mtime < kEmptyLockAgeS;
        const bool stale = !heldByOther && !fresh && !ProcessRuns(pid);
        if (stale) ::unlink(path.c_str());
        ::close(fd);
        return stale;
    }

    int m_fd = -1;
    std::string m_path;
};

OpenFailureKind KindOfErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return OpenFailureKind::NoDevice;
        case EACCES:
        case EPERM:
            return OpenFailureKind::PermissionDenied;
        case EBUSY:
            return OpenFailureKind::Busy;
        default:
            return OpenFailureKind::Other;
    }
}

class PosixLine final : public Line {
public:
    explicit PosixLine(std::string deviceName) : m_deviceName(std::move(deviceName)) {}
    ~PosixLine() override { close(); }

    bool open() override {
        close();
        if (!m_lock.take(m_deviceName)) return fail(OpenFailureKind::Busy, std::strerror(EBUSY));
        m_fd = ::open(m_deviceName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0) {
            const int error = errno;
            m_lock.release();
            return fail(KindOfErrno(error), std::strerror(error));
        }
        // Root passes TIOCEXCL by; everyone else gets EBUSY from a second open.
        ::ioctl(m_fd, TIOCEXCL);
        termios tio{};
        if (::tcgetattr(m_fd, &tio) != 0) {
            const int error = errno;
            close();
            return fail(OpenFailureKind::Other, std::strerror(error));
        }
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        tio.c_cflag &= ~(CRTSCTS | CSTOPB | PARENB | PARODD | CSIZE);
        tio.c_cflag |= CS8;
        tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        ::cfsetispeed(&tio, SpeedOfRate(m_rate));
        ::cfsetospeed(&tio, SpeedOfRate(m_rate));
        if (::tcsetattr(m_fd, TCSANOW, &tio) != 0) {
            const int error = errno;
            close();
            return fail(OpenFailureKind::Other, std::strerror(error));
        }
        setLowLatency();
        m_openFailure.clear();
        return true;
    }

    void close() override {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        m_lock.release();
        m_input.clear();
        m_next = 0;
    }
    bool isOpen() const override { return m_fd >= 0; }
    std::string openFailure() const override { return m_openFailure; }

    bool setBaudRate(int rate) override {
        if (SpeedOfRate(rate) == B0) return false;
        if (m_fd < 0) {
            m_rate = rate;
            return true;
        }
        termios tio{};
        if (::tcgetattr(m_fd, &tio) != 0) return false;
        ::cfsetispeed(&tio, SpeedOfRate(rate));
        ::cfsetospeed(&tio, SpeedOfRate(rate));
        if (::tcsetattr(m_fd, TCSANOW, &tio) != 0) return false;
        m_rate = rate;
        return true;
    }

    bool setFrame(int parityCode, int stopCode, int dataBits) override {
        static constexpr tcflag_t kSize[] = {CS5, CS6, CS7, CS8};
        // POSIX has no one and a half stop bits.
        if (parityCode < 0 || parityCode > 4 || (stopCode != 0 && stopCode != 2) || dataBits < 5 ||
            dataBits > 8)
            return false;
        termios tio{};
        if (m_fd < 0 || ::tcgetattr(m_fd, &tio) != 0) return false;
        tio.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD);
#ifdef CMSPAR
        tio.c_cflag &= ~CMSPAR;
#endif
        tio.c_cflag |= kSize[dataBits - 5];
        if (stopCode == 2) tio.c_cflag |= CSTOPB;
        switch (parityCode) {
            case 1:
                tio.c_cflag |= PARENB | PARODD;
                break;
            case 2:
                tio.c_cflag |= PARENB;
                break;
#ifdef CMSPAR
            case 3:
                tio.c_cflag |= PARENB | PARODD | CMSPAR;
                break;
            case 4:
                tio.c_cflag |= PARENB | CMSPAR;
                break;
#else
            case 3:
            case 4:
                return false;
#endif
            default:
                break;
        }
        return ::tcsetattr(m_fd, TCSANOW, &tio) == 0;
    }

    // A pseudo-terminal has no modem lines; the refusal is reported and otherwise harmless.
    bool setDtr(bool on) override {
        return setModemLine(TIOCM_DTR, on);
    }
    bool setRts(bool on) override {
        return setModemLine(TIOCM_RTS, on);
    }

    int write(const std::uint8_t* data, int count, bool drain) override {
        if (m_fd < 0 || count < 0) return -1;
        const auto deadline = Clock::now() + std::chrono::milliseconds(kDrainLimitMs);
        int sent = 0;
        while (sent < count) {
            const ssize_t n = ::write(m_fd, data + sent, static_cast<std::size_t>(count - sent));
            if (n > 0) {
                sent += static_cast<int>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) {
                // The device went away under us.
                close();
                return sent > 0 ? sent : -1;
            }
            const int left = remainingMs(deadline);
            if (left <= 0) break;
            pollfd p{m_fd, POLLOUT, 0};
            if (::poll(&p, 1, left) <= 0) break;
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                close();
                return sent > 0 ? sent : -1;
            }
        }
        if (drain && m_fd >= 0) ::tcdrain(m_fd);
        return sent;
    }

    int readByte() override {
        if (m_fd < 0) return -1;
        if (m_next >= m_input.size()) fill();
        if (m_next >= m_input.size()) return -1;
        return m_input[m_next++];
    }

    void clearInput() override {
        m_input.clear();
        m_next = 0;
        if (m_fd >= 0) ::tcflush(m_fd, TCIFLUSH);
    }

    void waitForByte(int ms) override {
        if (ms <= 0) return;
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (m_fd >= 0 && m_next >= m_input.size()) {
            const int left = remainingMs(deadline);
            if (left <= 0) return;
            pollfd p{m_fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, left);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return;
            if (p.revents & POLLIN) {
                fill();
                continue;
            }
            // A hung-up pseudo-terminal or an unplugged adapter would wake at once forever.
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) close();
        }
        // A line that is gone sleeps out the rest, so a caller's polling loop keeps its pace.
        if (m_fd < 0) {
            const int left = remainingMs(deadline);
            if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(left));
        }
    }

private:
    static constexpr int kDrainLimitMs = 5000;

    static int remainingMs(Clock::time_point deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return static_cast<int>(std::max<long long>(0, left));
    }

    bool fail(OpenFailureKind kind, const std::string& systemText) {
        m_openFailure = DescribeOpenFailure(m_deviceName, kind, systemText);
        return false;
    }

    // Takes in what the system has received; a device that has gone closes the line.
    void fill() {
        if (m_next >= m_input.size()) {
            m_input.clear();
            m_next = 0;
        }
        std::uint8_t buffer[512];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0) {
                m_input.insert(m_input.end(), buffer, buffer + n);
                if (static_cast<std::size_t>(n) < sizeof buffer) return;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return;
            // End of file or EIO: the far end of a pseudo-terminal closed, or the adapter is gone.
            if (gone()) close();
            return;
        }
    }

    bool gone() const {
        pollfd p{m_fd, 0, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }

    bool setModemLine(int bit, bool on) {
        if (m_fd < 0) return false;
        return ::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bit) == 0;
    }

    // The USB serial drivers hold received bytes for up to their latency timer unless asked not to.
    void setLowLatency() {
#if defined(__linux__) && defined(ASYNC_LOW_LATENCY)
        serial_struct info{};
        if (::ioctl(m_fd, TIOCGSERIAL, &info) != 0) return;
        if (info.flags & ASYNC_LOW_LATENCY) return;
        info.flags |= ASYNC_LOW_LATENCY;
        ::ioctl(m_fd, TIOCSSERIAL, &info);
#endif
    }

    std::string m_deviceName;
    std::string m_openFailure;
    int m_fd = -1;
    int m_rate = 9600;
    PortLock m_lock;
    std::vector<std::uint8_t> m_input;  // received, not yet read
    std::size_t m_next = 0;
};

}  // namespace

std::string LockFilePath(const std::string& deviceName) {
    static const char* const kFolders[] = {"/var/lock", "/etc/locks", "/var/spool/locks",  "/var/spool/uucp",
                                           "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock"};
    std::string name = deviceName.rfind("/dev/", 0) == 0 ? deviceName.substr(5) : deviceName;
    std::replace(name.begin(), name.end(), '/', '_');
    for (const char* folder : kFolders)
        if (::access(folder, R_OK | W_OK) == 0) return std::string(folder) + "/LCK.." + name;
    return {};
}

std::unique_ptr<Line> MakePosixLine(const std::string& deviceName) {
    return std::make_unique<PosixLine>(deviceName);
}

#ifndef _WIN32
std::vector<PortInfo> ListSerialPorts() {
    namespace fs = std::filesystem;
    std::vector<PortInfo> ports;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/sys/class/tty", error)) {
        const fs::path device = entry.path() / "device";
        // Virtual terminals and pseudo-terminals have no device behind them.
        if (!fs::exists(device, error)) continue;
        const std::string name = entry.path().filename().string();
        const std::string driver = fs::read_symlink(device / "driver", error).filename().string();
        const std::string path = "/dev/" + name;
#ifdef __linux__
        // The 8250 driver makes its ttyS entries whether or not a UART answers behind them.
        if (name.rfind("ttyS", 0) == 0) {
            const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            serial_struct info{};
            const bool none = fd >= 0 && ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type == PORT_UNKNOWN;
            if (fd >= 0) ::close(fd);
            if (none) continue;
        }
#endif
        // A USB adapter's product name sits on its USB device: above the interface of an ACM port,
        // one more level up for the usb-serial drivers.
        std::string description;
        for (const char* product : {"../product", "../../product"}) {
            description = FirstLine((fs::canonical(device, error) / product).lexically_normal().string());
            if (!description.empty()) break;
        }
        // The serial core's own driver ("port") names nothing.
        if (description.empty() && driver != "port") description = driver;
        ports.push_back({path, description});
    }
    std::sort(ports.begin(), ports.end(),
              [](const PortInfo& a, const PortInfo& b) { return a.device < b.device; });
    return ports;
}
#endif

namespace {

constexpr std::pair<speed_t, int> kRates[] = {
    {B110, 110},   {B300, 300},     {B600, 600},     {B1200, 1200},   {B2400, 2400},     {B4800, 4800},
    {B9600, 9600}, {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400}};

}  // namespace

int RateOfSpeed(speed_t speed) {
    for (const auto& [code, rate] : kRates)
        if (code == speed) return rate;
    return 0;
}

speed_t SpeedOfRate(int rate) {
    for (const auto& [code, known] : kRates)
        if (known == rate) return code;
    return B0;
}

}  // namespace serial
