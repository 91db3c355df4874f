#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "serial/SerialPortLine.h"
#include "serial/Sio.h"
#include "tests/support/PtyMaster.h"

namespace serial {
namespace {

// The master side of a pseudo-terminal plays the device; the line opens the slave path.
class PtyLineTest : public ::testing::Test {
protected:
    // The real line lives on the UI thread of an application, as in the window and the cctalk program.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "serial_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(testsupport::OpenPtyMaster(m_master, m_slave));
        setenv("CCTALK_COM5", m_slave.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("CCTALK_COM5");
        if (m_master >= 0) ::close(m_master);
    }

    int m_master = -1;
    std::string m_slave;
};

TEST_F(PtyLineTest, ExchangesBytesBothWaysThroughTheSlavePath) {
    Sio sio(RealLineFactory());
    constexpr int port = 4;  // COM5
    ASSERT_EQ(sio.SioReset(port, 1024, 1024), 0) << m_slave;
    EXPECT_EQ(sio.SioBaud(port, 5), 0);
    EXPECT_EQ(sio.SioParms(port, 0, 0, 8), 0);
    EXPECT_EQ(sio.SioDTR(port, 'S'), 0);  // refused by a pseudo-terminal, and ignored
    EXPECT_EQ(sio.SioRTS(port, 'S'), 0);

    const std::uint8_t frame[] = {2, 0, 1, 254, 255, 0x0A, 0x0D, 0x00};
    sio.SioSetInteger(port, 'W', 1);
    EXPECT_EQ(sio.SioPuts(port, frame, sizeof frame), static_cast<int>(sizeof frame));
    EXPECT_EQ(testsupport::ReadPty(m_master, sizeof frame),
              std::vector<std::uint8_t>(frame, frame + sizeof frame));

    EXPECT_EQ(sio.SioGetc(port), IE_NOBYTE);
    const std::uint8_t reply[] = {1, 0, 2, 0, 253, 0x0D, 0x11};
    ASSERT_EQ(::write(m_master, reply, sizeof reply), static_cast<ssize_t>(sizeof reply));
    std::vector<std::uint8_t> got;
    while (got.size() < sizeof reply) {
        sio.SioWaitRx(port, 600000);  // the test's own time limit catches a wait that does not wake
        for (int b = sio.SioGetc(port); b >= 0; b = sio.SioGetc(port))
            got.push_back(static_cast<std::uint8_t>(b));
    }
    EXPECT_EQ(got, std::vector<std::uint8_t>(reply, reply + sizeof reply));
    EXPECT_EQ(sio.SioDone(port), 0);
}

TEST_F(PtyLineTest, WaitWakesOnAByteArrivingDuringIt) {
    Sio sio(RealLineFactory());
    ASSERT_EQ(sio.SioReset(4, 1024, 1024), 0);
    std::thread device([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::uint8_t b = 0x77;
        (void)::write(m_master, &b, 1);
    });
    // Ten minutes: only a wait that wakes on the byte ends before the test's time limit.
    sio.SioWaitRx(4, 600000);
    EXPECT_EQ(sio.SioGetc(4), 0x77);
    device.join();
}

TEST_F(PtyLineTest, ClearDiscardsReceivedBytes) {
    Sio sio(RealLineFactory());
    ASSERT_EQ(sio.SioReset(4, 1024, 1024), 0);
    const std::uint8_t junk[] = {9, 9, 9};
    ASSERT_EQ(::write(m_master, junk, 3), 3);
    sio.SioWaitRx(4, 600000);
    EXPECT_EQ(sio.SioRxClear(4), 0);
    EXPECT_EQ(sio.SioGetc(4), IE_NOBYTE);
}

TEST_F(PtyLineTest, FloodWhileNobodyReadsIsHeldBackAndNothingIsLost) {
    Sio sio(RealLineFactory());
    ASSERT_EQ(sio.SioReset(4, 1024, 1024), 0);
    ASSERT_EQ(fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK), 0);
    // The device writes all the line takes while only the event loop runs, as in the idle window.
    std::vector<std::uint8_t> chunk(4096);
    std::size_t accepted = 0;
    for (int round = 0; round < 1000; ++round) {
        for (;;) {
            for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::uint8_t>(accepted + i);
            const ssize_t n = ::write(m_master, chunk.data(), chunk.size());
            if (n <= 0) break;
            accepted += static_cast<std::size_t>(n);
        }
        QCoreApplication::processEvents();
    }
    EXPECT_LT(accepted, 1024u * 1024u) << "the line swallows a flood into memory";
    for (std::size_t i = 0; i < accepted; ++i) {
        int b = sio.SioGetc(4);
        if (b < 0) {
            sio.SioWaitRx(4, 600000);
            b = sio.SioGetc(4);
        }
        ASSERT_EQ(b, static_cast<std::uint8_t>(i)) << "byte " << i << " of " << accepted;
    }
}

// The adapter is pulled out (the far end of the pseudo-terminal goes away): the line closes
// itself, whether the event loop or a read of ours meets the fault first, so nothing spins on
// the dead port and every later call sees a closed line.
TEST_F(PtyLineTest, DeviceThatGoesAwayClosesTheLine) {
    for (const bool eventLoop : {true, false}) {
        SCOPED_TRACE(eventLoop ? "event loop" : "own read");
        if (m_master < 0) SetUp();
        Sio sio(RealLineFactory());
        ASSERT_EQ(sio.SioReset(4, 1024, 1024), 0);
        ::close(m_master);
        m_master = -1;
        if (eventLoop) {
            for (int i = 0; i < 1000 && sio.line(4)->isOpen(); ++i) QCoreApplication::processEvents();
        } else {
            EXPECT_LT(sio.SioGetc(4), 0);
        }
        EXPECT_FALSE(sio.line(4)->isOpen());
        EXPECT_LT(sio.SioGetc(4), 0);
        EXPECT_LT(sio.SioPutc(4, 1), 0);
    }
}

TEST_F(PtyLineTest, MissingDeviceFailsToOpen) {
    setenv("CCTALK_COM6", "/dev/no-such-serial-device-pty-line", 1);
    Sio sio(RealLineFactory());
    EXPECT_EQ(sio.SioReset(5, 1024, 1024), IE_NOPEN);
    EXPECT_LT(sio.SioGetc(5), 0);
    unsetenv("CCTALK_COM6");
}

}  // namespace
}  // namespace serial
