#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "serial/NativeLine.h"
#include "serial/PosixLine.h"
#include "serial/Sio.h"
#include "tests/support/PtyMaster.h"

namespace serial {
namespace {

// The master side of a pseudo-terminal plays the device. A second descriptor on the slave,
// opened before the line, reads back the terminal settings the line made.
class PosixLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(testsupport::OpenPtyMaster(m_master, m_slave));
        m_settings = ::open(m_slave.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(m_settings, 0);
    }
    void TearDown() override {
        if (m_settings >= 0) ::close(m_settings);
        if (m_master >= 0) ::close(m_master);
    }

    termios settings() const {
        termios tio{};
        tcgetattr(m_settings, &tio);
        return tio;
    }

    int m_master = -1;
    int m_settings = -1;
    std::string m_slave;
};

TEST_F(PosixLineTest, OpensRawEightNoneOneAndExchangesBytes) {
    Sio sio([this](int) { return MakePosixLine(m_slave); });
    ASSERT_EQ(sio.SioReset(0, 1024, 1024), 0) << sio.line(0)->openFailure();
    const termios tio = settings();
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));
    // A pseudo-terminal has no modem lines: refused, and the open line carries on.
    EXPECT_EQ(sio.SioDTR(0, 'S'), 0);
    EXPECT_EQ(sio.SioRTS(0, 'S'), 0);

    // Bytes the terminal layer would otherwise change (CR, XON, XOFF, the interrupt key) pass as they are.
    const std::uint8_t frame[] = {2, 0x0D, 0x11, 0x13, 0x03, 0x0A, 0xFF};
    sio.SioSetInteger(0, 'W', 1);
    EXPECT_EQ(sio.SioPuts(0, frame, sizeof frame), static_cast<int>(sizeof frame));
    EXPECT_EQ(testsupport::ReadPty(m_master, sizeof frame),
              std::vector<std::uint8_t>(frame, frame + sizeof frame));
    ASSERT_EQ(::write(m_master, frame, sizeof frame), static_cast<ssize_t>(sizeof frame));
    std::vector<std::uint8_t> got;
    while (got.size() < sizeof frame) {
        sio.SioWaitRx(0, 600000);  // the test's own time limit catches a wait that does not wake
        for (int b = sio.SioGetc(0); b >= 0; b = sio.SioGetc(0)) got.push_back(static_cast<std::uint8_t>(b));
    }
    EXPECT_EQ(got, std::vector<std::uint8_t>(frame, frame + sizeof frame));
}

TEST_F(PosixLineTest, EveryRateOfTheListReachesTheTerminal) {
    const std::pair<int, speed_t> rates[] = {{0, B110},  {1, B300},   {2, B1200},  {3, B2400},  {4, B4800},
                                             {5, B9600}, {6, B19200}, {7, B38400}, {8, B57600}, {9, B115200}};
    Sio sio([this](int) { return MakePosixLine(m_slave); });
    ASSERT_EQ(sio.SioReset(0, 1024, 1024), 0);
    for (const auto& [code, speed] : rates) {
        EXPECT_EQ(sio.SioBaud(0, code), 0) << code;
        const termios tio = settings();
        EXPECT_EQ(cfgetospeed(&tio), speed) << code;
        EXPECT_EQ(cfgetispeed(&tio), speed) << code;
    }
    EXPECT_FALSE(sio.line(0)->setBaudRate(12345));
    sio.SioDone(0);
    // A rate set before opening applies at the open.
    const std::unique_ptr<Line> line = MakePosixLine(m_slave);
    ASSERT_TRUE(line->setBaudRate(19200));
    ASSERT_TRUE(line->open());
    const termios tio = settings();
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
    // Two stop bits reach the terminal (a pseudo-terminal keeps 8 bits without parity whatever it is
    // told); one and a half stop bits are not POSIX.
    EXPECT_TRUE(line->setFrame(0, 2, 8));
    EXPECT_NE(settings().c_cflag & CSTOPB, 0u);
    EXPECT_FALSE(line->setFrame(0, 1, 8));
}

TEST_F(PosixLineTest, ReadsNeverBlockAndWaitsEndOnAByte) {
    const std::unique_ptr<Line> line = MakePosixLine(m_slave);
    ASSERT_TRUE(line->open());
    EXPECT_EQ(line->readByte(), -1);
    line->waitForByte(20);  // nothing comes: returns when its time is up
    EXPECT_EQ(line->readByte(), -1);
    EXPECT_TRUE(line->isOpen());

    std::thread device([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::uint8_t b = 0x77;
        (void)!::write(m_master, &b, 1);
    });
    line->waitForByte(600000);  // only a wait that wakes on the byte ends before the test's time limit
    EXPECT_EQ(line->readByte(), 0x77);
    device.join();

    const std::uint8_t junk[] = {9, 9, 9};
    ASSERT_EQ(::write(m_master, junk, 3), 3);
    line->waitForByte(600000);
    line->clearInput();
    EXPECT_EQ(line->readByte(), -1);
}

TEST_F(PosixLineTest, PortThatVanishesClosesTheLine) {
    const std::unique_ptr<Line> line = MakePosixLine(m_slave);
    ASSERT_TRUE(line->open());
    ::close(m_settings);
    m_settings = -1;
    ::close(m_master);
    m_master = -1;
    EXPECT_EQ(line->readByte(), -1);
    EXPECT_FALSE(line->isOpen());
    const std::uint8_t b = 1;
    EXPECT_EQ(line->write(&b, 1, false), -1);
    line->waitForByte(10);  // a closed line waits out its time instead of spinning
    EXPECT_FALSE(line->isOpen());
}

TEST_F(PosixLineTest, PortHeldByAnotherProcessIsBusyUntilItEnds) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const std::unique_ptr<Line> line = MakePosixLine(m_slave);
        const char said = line->open() ? 'y' : 'n';
        (void)!::write(ready[1], &said, 1);
        for (;;) pause();
    }
    char said = 0;
    ASSERT_EQ(::read(ready[0], &said, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(said, 'y');

    const std::unique_ptr<Line> line = MakePosixLine(m_slave);
    EXPECT_FALSE(line->open());
    EXPECT_EQ(line->openFailure().rfind("busy (", 0), 0u) << line->openFailure();
    EXPECT_NE(line->openFailure().find("another program holds the port"), std::string::npos);

    // Killed outright, the holder leaves its lock file behind: stale, so the port opens.
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    const std::string lock = LockFilePath(m_slave);
    if (!lock.empty()) {
        EXPECT_EQ(::access(lock.c_str(), F_OK), 0) << lock;
    }
    EXPECT_TRUE(line->open()) << line->openFailure();
    line->close();
    if (!lock.empty()) {
        EXPECT_NE(::access(lock.c_str(), F_OK), 0) << "the lock outlives the close";
    }
}

// A lock file that holds no pid yet may be another program's, made a moment ago and not yet locked:
// it keeps the port; left empty for long, it is stale.
TEST_F(PosixLineTest, AnEmptyLockIsHeldWhileFreshAndStaleWhenOld) {
    const std::string lock = LockFilePath(m_slave);
    if (lock.empty()) GTEST_SKIP() << "no lock folder we may write";
    const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << lock;
    ::close(fd);
    const std::unique_ptr<Line> line = MakePosixLine(m_slave);
    EXPECT_FALSE(line->open());
    EXPECT_EQ(::access(lock.c_str(), F_OK), 0) << "a fresh lock was taken for stale";
    const timespec old[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, lock.c_str(), old, 0), 0);
    EXPECT_TRUE(line->open()) << line->openFailure();
    line->close();
    ::unlink(lock.c_str());
}

TEST(PosixLine, OpenFailuresSayWhy) {
    const std::unique_ptr<Line> missing = MakePosixLine("/dev/no-such-serial-device-posix-line");
    EXPECT_FALSE(missing->open());
    EXPECT_EQ(missing->openFailure().rfind("no such device (No such file or directory)", 0), 0u)
        << missing->openFailure();
    // Not a terminal: the system's own words, no made-up reason.
    const std::unique_ptr<Line> notSerial = MakePosixLine("/dev/null");
    EXPECT_FALSE(notSerial->open());
    EXPECT_FALSE(notSerial->openFailure().empty());
    EXPECT_EQ(notSerial->openFailure().find("no such device"), std::string::npos) << notSerial->openFailure();
    EXPECT_FALSE(notSerial->isOpen());
}

TEST(PosixLine, LockFileNamesFollowTheSharedRule) {
    const std::string lock = LockFilePath("/dev/ttyUSB0");
    if (lock.empty()) GTEST_SKIP() << "no lock folder we may write";
    EXPECT_EQ(lock.substr(lock.rfind('/')), "/LCK..ttyUSB0");
    const std::string link = LockFilePath("/tmp/bus/link");
    EXPECT_EQ(link.substr(link.rfind('/')), "/LCK.._tmp_bus_link");
}

TEST(PosixLine, PortListHoldsNoPseudoTerminal) {
    for (const PortInfo& port : ListSerialPorts()) {
        EXPECT_EQ(port.device.rfind("/dev/", 0), 0u) << port.device;
        EXPECT_EQ(port.device.find("/dev/pts"), std::string::npos) << port.device;
        EXPECT_NE(port.device, "/dev/tty") << port.device;
    }
}

}  // namespace
}  // namespace serial
