// cctalk-vbus --port on a pseudo-terminal pair standing in for a real port, behind an echoing relay
// that plays the bus interface: everything either side writes is heard by both.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cctalk/Commands.h"
#include "serial/SerialPortLine.h"
#include "serial/Sio.h"
#include "tests/cli/ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "vbus/VbusProcess.h"

extern char** environ;

namespace vbus {
namespace {

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "vbus_port_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// socat joining two pseudo-terminals, named by links a and b; ended by its pid.
class PtyPair {
public:
    PtyPair(const std::string& a, const std::string& b) {
        const std::string left = "pty,raw,echo=0,link=" + a, right = "pty,raw,echo=0,link=" + b;
        std::vector<char*> argv{const_cast<char*>("socat"), const_cast<char*>(left.c_str()),
                                const_cast<char*>(right.c_str()), nullptr};
        if (posix_spawnp(&m_pid, "socat", nullptr, nullptr, argv.data(), environ) != 0) m_pid = -1;
        // socat makes its links once both terminals are open; nothing else tells when.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (m_pid > 0 && !(access(a.c_str(), F_OK) == 0 && access(b.c_str(), F_OK) == 0)) {
            if (std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_ready = m_pid > 0 && access(a.c_str(), F_OK) == 0 && access(b.c_str(), F_OK) == 0;
    }
    ~PtyPair() { end(); }
    bool ready() const { return m_ready; }
    void end() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    bool m_ready = false;
};

int OpenRaw(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio{};
    if (fd >= 0 && tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

// The rate a terminal is set to, read through another descriptor of it.
speed_t SpeedOf(int fd) {
    termios tio{};
    return fd >= 0 && tcgetattr(fd, &tio) == 0 ? cfgetospeed(&tio) : B0;
}

// The bus interface: each byte from the host or from the devices goes back out to both. Given the
// host's and the port's own terminals, it also plays the line's rates: the devices hear the host only
// while both ends run at one rate. What the devices send always reaches the host, as the relay cannot
// tell whether an answer was written before the port changed its rate or after.
class EchoingRelay {
public:
    EchoingRelay(const std::string& hostSide, const std::string& deviceSide, const std::string& hostEnd = {},
                 const std::string& portEnd = {})
        : m_host(OpenRaw(hostSide)),
          m_devices(OpenRaw(deviceSide)),
          m_hostEnd(OpenWatch(hostEnd)),
          m_portEnd(OpenWatch(portEnd)) {
        if (m_host >= 0 && m_devices >= 0) m_thread = std::thread([this] { relay(); });
    }
    ~EchoingRelay() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        for (int fd : {m_host, m_devices, m_hostEnd, m_portEnd})
            if (fd >= 0) ::close(fd);
    }
    bool open() const { return m_thread.joinable(); }

private:
    void relay() {
        std::uint8_t buffer[512];
        while (!m_stop) {
            pollfd fds[] = {{m_host, POLLIN, 0}, {m_devices, POLLIN, 0}};
            if (poll(fds, 2, 20) <= 0) continue;
            for (const auto& p : fds) {
                if (!(p.revents & POLLIN)) continue;
                const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
                if (n <= 0) continue;
                [[maybe_unused]] ssize_t a = ::write(m_host, buffer, static_cast<std::size_t>(n));
                if (p.fd == m_host && !sameRate()) continue;
                [[maybe_unused]] ssize_t b = ::write(m_devices, buffer, static_cast<std::size_t>(n));
            }
        }
    }
    bool sameRate() const {
        return m_hostEnd < 0 || m_portEnd < 0 || SpeedOf(m_hostEnd) == SpeedOf(m_portEnd);
    }
    // Opened only to read the rate, before the host's serial line takes its end for itself.
    static int OpenWatch(const std::string& path) {
        return path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    }

    int m_host, m_devices, m_hostEnd, m_portEnd;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// The host's pseudo-terminal pair and the port's, joined by the echoing relay, in a folder of the
// test's own; with rates, the relay lets the devices hear the host only while both ends agree.
struct PortRig {
    explicit PortRig(bool rates = false)
        : hostPair(folder.file("host"), folder.file("relay-host")),
          portPair(folder.file("relay-port"), folder.file("port")),
          relay(folder.file("relay-host"), folder.file("relay-port"), rates ? folder.file("host") : "",
                rates ? folder.file("port") : "") {}
    bool ready() const { return hostPair.ready() && portPair.ready() && relay.open(); }

    testsupport::TempFolder folder;
    PtyPair hostPair, portPair;
    EchoingRelay relay;
};

bool HaveSocat() {
    return system("command -v socat >/dev/null 2>&1") == 0;
}

// The host hears each of its bytes once (the relay's echo, none of ours) and then the answer; the
// devices skip their own answers when the relay loops them back, so none of those is taken for a
// host frame.
TEST(VbusPortTest, DevicesAnswerOnARealPortBehindAnEchoingInterface) {
    if (!HaveSocat()) GTEST_SKIP() << "socat is not installed (scripts/setup installs it)";
    EnsureApplication();
    const PortRig rig;
    ASSERT_TRUE(rig.ready());
    const testsupport::TempFolder& folder = rig.folder;
    VbusProcess bus(CCTALK_VBUS, {"--port", folder.file("port"), "--control", folder.file("bus.control")});
    ASSERT_TRUE(bus.started()) << bus.error();
    EXPECT_EQ(bus.link(), folder.file("port"));

    serial::Sio sio([&](int) { return serial::MakeSerialPortLine(folder.file("host")); });
    ASSERT_EQ(sio.SioReset(0, 1024, 1024), 0);
    const std::uint8_t port = 0;
    cctalk::Link link{sio, port};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(cctalk::CmdSimplePoll(link, 2), cctalk::lsAck);
        std::string category;
        cctalk::CmdRequestEquipmentCategoryId(link, 10, category);
        EXPECT_EQ(category, "Coin Acceptor");
        EXPECT_EQ(cctalk::CmdSimplePoll(link, 99), cctalk::lsTimeout | cctalk::lsBadAddress);
    }

    EXPECT_EQ(bus.stop(SIGTERM, 5000), 0);
    int answered = 0;
    while (auto line = bus.readLine(1000)) {
        EXPECT_EQ(line->find("<- 1 "), std::string::npos) << "own answer read as a host frame: " << *line;
        if (line->find("<- ") != std::string::npos && line->find(" -> 1 ") != std::string::npos) ++answered;
    }
    EXPECT_EQ(answered, 6);
}

// 113 through the port: the ACK comes at 9600, then the port itself runs at 19200, so a host that
// stays is not heard and one that follows is answered by the switched device alone; reset-baud puts
// the port back at 9600.
TEST(VbusPortTest, ThePortFollowsABaudSwitchAndComesBackOnResetBaud) {
    if (!HaveSocat()) GTEST_SKIP() << "socat is not installed (scripts/setup installs it)";
    EnsureApplication();
    const PortRig rig(true);
    ASSERT_TRUE(rig.ready());
    const testsupport::TempFolder& folder = rig.folder;
    const std::string control = folder.file("bus.control");
    VbusProcess bus(CCTALK_VBUS, {"--port", folder.file("port"), "--control", control});
    ASSERT_TRUE(bus.started()) << bus.error();

    serial::Sio sio([&](int) { return serial::MakeSerialPortLine(folder.file("host")); });
    ASSERT_EQ(sio.SioReset(0, 1024, 1024), 0);
    const std::uint8_t port = 0;
    cctalk::Link link{sio, port};
    const int at9600 = serial::BaudCodeOfRate(9600), at19200 = serial::BaudCodeOfRate(19200);
    ASSERT_EQ(sio.SioBaud(0, at9600), 0);
    const std::uint8_t toSwitch[] = {1, 2};  // switch to 19200
    cctalk::TCcFrame reply;
    cctalk::Transact(link, cctalk::MakeRequest(10, 113, toSwitch, 2), reply);
    EXPECT_TRUE(reply.Status & cctalk::lsAck) << std::hex << reply.Status;

    const auto unheard = cctalk::lsTimeout | cctalk::lsBadAddress;
    EXPECT_EQ(cctalk::CmdSimplePoll(link, 10), unheard);  // stayed at 9600
    ASSERT_EQ(sio.SioBaud(0, at19200), 0);
    EXPECT_EQ(cctalk::CmdSimplePoll(link, 10), cctalk::lsAck);  // followed
    EXPECT_EQ(cctalk::CmdSimplePoll(link, 2), unheard);         // never switched: deaf at 19200

    const auto run = testsupport::RunArgv({CCTALK_VBUS, "control", "--control", control, "reset-baud 10"});
    EXPECT_EQ(run.out, "ok\n");
    EXPECT_EQ(cctalk::CmdSimplePoll(link, 10), unheard);  // the port went back without the host
    ASSERT_EQ(sio.SioBaud(0, at9600), 0);
    EXPECT_EQ(cctalk::CmdSimplePoll(link, 10), cctalk::lsAck);
    EXPECT_EQ(cctalk::CmdSimplePoll(link, 2), cctalk::lsAck);

    EXPECT_EQ(bus.stop(SIGTERM, 5000), 0);
    std::vector<std::string> moves;
    while (auto line = bus.readLine(1000))
        if (line->find("port now at") != std::string::npos)
            moves.push_back(line->substr(line->find("port now")));
    EXPECT_EQ(moves, (std::vector<std::string>{"port now at 19200 baud", "port now at 9600 baud"}));
}

TEST(VbusPortTest, APortThatVanishesEndsTheBusWithExit1) {
    if (!HaveSocat()) GTEST_SKIP() << "socat is not installed (scripts/setup installs it)";
    const testsupport::TempFolder folder;
    PtyPair portPair(folder.file("host"), folder.file("port"));
    ASSERT_TRUE(portPair.ready());
    VbusProcess bus(CCTALK_VBUS, {"--quiet", "--port", folder.file("port"), "--control", folder.file("c")});
    ASSERT_TRUE(bus.started()) << bus.error();
    portPair.end();
    // SIGCONT does nothing to a running bus: the exit status is the bus's own.
    EXPECT_EQ(bus.stop(SIGCONT, 5000), 1);
}

TEST(VbusPortTest, APortThatIsNotThereIsAnErrorBeforeTheBusStarts) {
    const testsupport::TempFolder folder;
    VbusProcess bus(CCTALK_VBUS, {"--quiet", "--port", folder.file("none"), "--control", folder.file("c")},
                    5000);
    EXPECT_FALSE(bus.started());
    EXPECT_EQ(bus.stop(SIGCONT, 5000), 1);
}

}  // namespace
}  // namespace vbus
