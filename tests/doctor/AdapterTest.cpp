// The adapter check over a sysfs tree of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "doctor/Adapter.h"

namespace {

namespace fs = std::filesystem;
using doctor::Verdict;

class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::path(::testing::TempDir()) / ("doctor_sysfs_" + std::to_string(getpid()));
        fs::remove_all(root);
    }
    void TearDown() override { fs::remove_all(root); }

    // A tty with a device, its driver and, when latency >= 0, a latency timer.
    void addTty(const std::string& name, const std::string& driver, int latency) {
        const fs::path device = root / "class" / "tty" / name / "device";
        fs::create_directories(device);
        fs::create_directories(root / "bus" / "drivers" / driver);
        fs::create_directory_symlink(root / "bus" / "drivers" / driver, device / "driver");
        if (latency >= 0) std::ofstream(device / "latency_timer") << latency << "\n";
    }

    fs::path root;
};

TEST_F(FakeSysfs, ReadsDriverAndLatencyTimer) {
#ifdef _WIN32
    GTEST_SKIP() << "sysfs and its symbolic links are Linux's";
#endif
    addTty("ttyUSB0", "ftdi_sio", 16);
    addTty("ttyUSB1", "ftdi_sio", 1);
    addTty("ttyACM0", "cdc_acm", -1);
    struct Case {
        const char* device;
        Verdict verdict;
        const char* detail;
        const char* advice;
    };
    const Case cases[] = {
        {"/dev/ttyUSB0", Verdict::Warn,
         "ttyUSB0: driver ftdi_sio, latency timer 16 ms: the adapter holds received bytes back up to that "
         "long, delaying every echo and reply",
         "Set the timer to 1 ms: echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer"},
        {"/dev/ttyUSB1", Verdict::Ok, "ttyUSB1: driver ftdi_sio, latency timer 1 ms", ""},
        {"/dev/ttyACM0", Verdict::Ok, "ttyACM0: driver cdc_acm, no latency timer", ""},
        {"/dev/pts/7", Verdict::Skipped,
         "/dev/pts/7 has no device in sysfs (a pseudo-terminal or a virtual port): no adapter to check", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        const doctor::CheckResult r = doctor::CheckAdapter(c.device, root.string());
        EXPECT_EQ(r.name, "adapter");
        EXPECT_EQ(r.verdict, c.verdict);
        EXPECT_EQ(r.detail, c.detail);
        EXPECT_EQ(r.advice, c.advice);
    }
}

#ifdef _WIN32
// A port whose driver keeps no latency timer in the registry (Wine's mapped ports, any non-FTDI
// adapter) is said to be beyond this check, never guessed at.
TEST(WindowsAdapter, APortWithoutATimerInTheRegistryIsSkippedInWords) {
    for (const char* port : {"COM5", "\\\\.\\COM5"}) {
        SCOPED_TRACE(port);
        const doctor::CheckResult r = doctor::CheckAdapter(port);
        EXPECT_EQ(r.verdict, Verdict::Skipped);
        EXPECT_EQ(r.detail,
                  "COM5: no latency timer of a USB adapter's driver in the registry (not an FTDI adapter, or a "
                  "virtual port): this tool cannot check it");
    }
}
#endif

}  // namespace
