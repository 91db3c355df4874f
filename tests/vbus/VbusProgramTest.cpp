// The cctalk-vbus program itself: its link, its clean end, and master mode against a host.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cctalk/Commands.h"
#include "serial/SerialPortLine.h"
#include "serial/Sio.h"
#include "vbus/VbusProcess.h"

namespace vbus {
namespace {

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "vbus_e2e_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

std::string TempPath(const char* what) {
    return "/tmp/cctalk-vbus-" + std::string(what) + "-" + std::to_string(getpid());
}

// Either signal ends it cleanly, also when it was started by a parent that had both blocked
// (the mask is inherited).
TEST(VbusProgramTest, LinksItsTerminalAndRemovesTheLinkOnSigintOrSigterm) {
    for (int signal : {SIGINT, SIGTERM}) {
        for (bool blockedByParent : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (blockedByParent ? ", blocked by the parent" : ""));
            const std::string link = TempPath("link");
            sigset_t both, before;
            sigemptyset(&both);
            sigaddset(&both, SIGINT);
            sigaddset(&both, SIGTERM);
            if (blockedByParent) pthread_sigmask(SIG_BLOCK, &both, &before);
            VbusProcess bus(CCTALK_VBUS, {"--quiet", "--link", link});
            if (blockedByParent) pthread_sigmask(SIG_SETMASK, &before, nullptr);
            ASSERT_TRUE(bus.started()) << bus.error();
            EXPECT_EQ(bus.link(), link);
            char target[256] = {};
            ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
            EXPECT_EQ(std::string(target).rfind("/dev/pts/", 0), 0u) << target;
            EXPECT_EQ(bus.stop(signal, 5000), 0);
            struct stat st {};
            EXPECT_NE(lstat(link.c_str(), &st), 0);
            unlink(link.c_str());
        }
    }
}

TEST(VbusProgramTest, NeverReplacesAFileThatIsNotALink) {
    const std::string path = TempPath("file");
    std::ofstream(path) << "keep me";
    VbusProcess bus(CCTALK_VBUS, {"--quiet", "--link", path}, 5000);
    EXPECT_FALSE(bus.started());
    EXPECT_EQ(bus.stop(), 2);  // a usage error like any other
    std::string text;
    std::getline(std::ifstream(path), text);
    EXPECT_EQ(text, "keep me");
    unlink(path.c_str());
}

TEST(VbusProgramTest, RefusesUnknownOptionsAndValuesOutOfRange) {
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"--bogus"}, {"--credit-ms", "0.000001"}, {"--fault", "corrupt-echo:-5"}, {"--link", "/tmp"}}) {
        VbusProcess bus(CCTALK_VBUS, args, 5000);
        EXPECT_FALSE(bus.started()) << args[0];
        EXPECT_EQ(bus.stop(), 2) << args[0];
    }
}

// Without a runtime directory the default link lives in a private directory of the temporary folder,
// which the bus makes; one that others may enter is refused rather than used.
TEST(VbusProgramTest, DefaultLinkWithoutARuntimeDirectoryIsPrivate) {
    std::string temp = ::testing::TempDir() + "cctalk-vbus-tmp-XXXXXX";
    ASSERT_NE(mkdtemp(temp.data()), nullptr);
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedXdg = xdg ? xdg : "";
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string savedTmpdir = tmpdir ? tmpdir : "";
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", temp.c_str(), 1);
    const std::string dir = temp + "/cctalk-vbus-" + std::to_string(getuid());
    {
        VbusProcess bus(CCTALK_VBUS, {"--quiet"});
        ASSERT_TRUE(bus.started()) << bus.error();
        EXPECT_EQ(bus.link(), dir + "/bus");
        struct stat st {};
        ASSERT_EQ(lstat(dir.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, getuid());
        EXPECT_EQ(bus.stop(), 0);
    }
    chmod(dir.c_str(), 0755);
    VbusProcess refused(CCTALK_VBUS, {"--quiet"}, 5000);
    EXPECT_FALSE(refused.started());
    EXPECT_EQ(refused.stop(), 2);

    if (xdg) setenv("XDG_RUNTIME_DIR", savedXdg.c_str(), 1);
    if (tmpdir)
        setenv("TMPDIR", savedTmpdir.c_str(), 1);
    else
        unsetenv("TMPDIR");
    std::filesystem::remove_all(temp);
}

// The host plays a simple-poll responder at 100; master mode logs its answers.
TEST(VbusProgramTest, MasterModeLogsWhatTheHostAnswered) {
    EnsureApplication();
    VbusProcess bus(CCTALK_VBUS,
                    {"--no-pace", "--link", TempPath("master"), "--master", "100", "--interval", "20"});
    ASSERT_TRUE(bus.started()) << bus.error();
    serial::Sio sio([&](int) { return serial::MakeSerialPortLine(bus.link()); });
    ASSERT_EQ(sio.SioReset(0, 1024, 1024), 0);

    const std::vector<std::uint8_t> poll{100, 0, 1, 254, 157}, hopperStatus{3, 0, 1, 166, 86};
    const std::uint8_t ack[] = {1, 0, 100, 0, 155};
    std::vector<std::uint8_t> seen;
    auto endsWith = [&](const std::vector<std::uint8_t>& tail) {
        return seen.size() >= tail.size() && std::equal(tail.begin(), tail.end(), seen.end() - tail.size());
    };
    bool answered = false, logged = false, sawMasterFrame = false;
    // Bounded by log lines, not by time: each round of the master writes a few.
    for (int lines = 0; lines < 200 && !(logged && sawMasterFrame); ++lines) {
        sio.SioWaitRx(0, 20);
        for (int b = sio.SioGetc(0); b >= 0; b = sio.SioGetc(0)) {
            seen.push_back(static_cast<std::uint8_t>(b));
            if (endsWith(hopperStatus)) sawMasterFrame = true;
            // Every poll is answered: the bus counts an answer only when it comes before its next
            // round, which a loaded machine may miss now and then.
            if (endsWith(poll)) {
                sio.SioPuts(0, ack, 5);
                answered = true;
            }
        }
        auto line = bus.readLine(1000);
        ASSERT_TRUE(line) << "log ended";
        if (line->find("host answered the simple poll with ACK from address 100") != std::string::npos)
            logged = true;
    }
    EXPECT_TRUE(answered);
    EXPECT_TRUE(logged);
    EXPECT_TRUE(sawMasterFrame);
    EXPECT_EQ(bus.stop(), 0);
}

// In master mode the bus talks while no host has the port open; a host that opens it later must
// not find the whole history waiting, only what the last moments brought.
TEST(VbusProgramTest, MasterTrafficWithoutAHostDoesNotPileUp) {
    EnsureApplication();
    VbusProcess bus(CCTALK_VBUS, {"--no-pace", "--quiet", "--link", TempPath("stale"), "--master", "100",
                                  "--interval", "20"});
    ASSERT_TRUE(bus.started()) << bus.error();
    // The scenario is two seconds of traffic nobody reads: about a hundred rounds of frames.
    usleep(2'000'000);
    serial::Sio sio([&](int) { return serial::MakeSerialPortLine(bus.link()); });
    ASSERT_EQ(sio.SioReset(0, 1024, 1024), 0);
    std::size_t waiting = 0;
    sio.SioWaitRx(0, 50);
    while (sio.SioGetc(0) >= 0) ++waiting;
    EXPECT_LT(waiting, 800u) << "bytes from long before the port was opened";
    EXPECT_EQ(bus.stop(), 0);
}

TEST(VbusProgramTest, InjectedFaultsReachTheHost) {
    EnsureApplication();
    struct Case {
        const char* fault;
        std::uint16_t mustHave;
    };
    using namespace cctalk;
    for (const Case& c : {Case{"nak:254@2", lsNack}, Case{"busy:254", lsBusy}, Case{"silent:2", lsTimeout},
                          Case{"bad-checksum:1", lsChecksum}, Case{"break:254", lsTimeout | lsChecksum},
                          Case{"no-echo", lsNoEcho}, Case{"corrupt-echo:4", lsNoEcho}}) {
        SCOPED_TRACE(c.fault);
        VbusProcess bus(CCTALK_VBUS,
                        {"--no-pace", "--quiet", "--link", TempPath("fault"), "--fault", c.fault});
        ASSERT_TRUE(bus.started()) << bus.error();
        serial::Sio sio([&](int) { return serial::MakeSerialPortLine(bus.link()); });
        ASSERT_EQ(sio.SioReset(0, 1024, 1024), 0);
        std::uint8_t port = 0;
        Link link{sio, port};
        const std::uint16_t status = CmdSimplePoll(link, 2);
        EXPECT_EQ(status & c.mustHave, c.mustHave) << std::hex << status;
        EXPECT_NE(status, lsAck);  // never taken for success
    }
}

}  // namespace
}  // namespace vbus
