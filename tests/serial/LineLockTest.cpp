#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "serial/PosixLine.h"
#include "serial/SerialPortLine.h"
#include "tests/serial/PtyPeer.h"

namespace serial {
namespace {

// The window opens ports through Qt and the command line through its own line: each must see a
// port the other holds as busy, whichever opened it first.
TEST(LineLock, TheNativeAndTheQtLineEachSeeTheOtherHoldThePort) {
    static int argc = 1;
    static char name[] = "serial_port_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    testsupport::PtyPeer device([](const std::vector<std::uint8_t>&) { return std::vector<std::uint8_t>{}; });
    ASSERT_TRUE(device.ok());
    if (LockFilePath(device.slavePath()).empty()) GTEST_SKIP() << "no lock folder we may write";
    const std::unique_ptr<Line> qt = MakeSerialPortLine(device.slavePath());
    const std::unique_ptr<Line> native = MakePosixLine(device.slavePath());

    ASSERT_TRUE(qt->open()) << qt->openFailure();
    EXPECT_FALSE(native->open());
    EXPECT_EQ(native->openFailure().rfind("busy (", 0), 0u) << native->openFailure();
    qt->close();

    ASSERT_TRUE(native->open()) << native->openFailure();
    EXPECT_FALSE(qt->open());
    EXPECT_EQ(qt->openFailure().rfind("busy (", 0), 0u) << qt->openFailure();
    native->close();
    EXPECT_TRUE(qt->open()) << qt->openFailure();
}

}  // namespace
}  // namespace serial
