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
#include "tests/cli/ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "vbus/VbusProcess.h"

namespace vbus {
namespace {

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "vbus_e2e_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Either signal ends it cleanly, also when it was started by a parent that had both blocked
// (the mask is inherited).
TEST(VbusProgramTest, LinksItsTerminalAndRemovesTheLinkOnSigintOrSigterm) {
    const testsupport::TempFolder folder;
    for (int signal : {SIGINT, SIGTERM}) {
        for (bool blockedByParent : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (blockedByParent ? ", blocked by the parent" : ""));
            const std::string link = folder.file("link");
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

// The devices a started program announces on its second line.
std::string AnnouncedDevices(const std::string& program, std::vector<std::string> args,
                             const testsupport::TempFolder& folder) {
    args.insert(args.end(), {"--quiet", "--link", folder.file("bus")});
    VbusProcess bus(program, args);
    if (!bus.started()) return "not started: " + bus.error();
    const auto line = bus.readLine(5000).value_or("");
    bus.stop();
    const auto at = line.find("; devices:");
    return at == std::string::npos ? line : line.substr(at);
}

// Without --profile the program starts the shipped profile found beside it: the same bus as naming
// that file, and a changed copy beside a copied program is the bus it then starts.
TEST(VbusProgramTest, TheDefaultBusIsTheProfileBesideTheProgram) {
    testsupport::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string shipped =
        std::filesystem::path(CCTALK_VBUS).parent_path().string() + "/default-bus.yaml";
    const std::string builtIn = AnnouncedDevices(CCTALK_VBUS, {}, folder);
    EXPECT_EQ(builtIn, AnnouncedDevices(CCTALK_VBUS, {"--profile", shipped}, folder));
    EXPECT_NE(builtIn.find(" coin@10"), std::string::npos) << builtIn;

    const std::string copy = folder.file("cctalk-vbus");
    std::filesystem::copy_file(CCTALK_VBUS, copy);
    std::ofstream(folder.file("default-bus.yaml")) << "devices:\n  - {kind: hopper, address: 9}\n";
    EXPECT_EQ(AnnouncedDevices(copy, {}, folder),
              AnnouncedDevices(CCTALK_VBUS, {"--only", "--device", "hopper:9"}, folder));

    std::ofstream(folder.file("default-bus.yaml")) << "devices:\n  - {kind: toaster, address: 9}\n";
    const auto run = testsupport::RunArgv({copy, "--quiet", "--link", folder.file("bus")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(folder.file("default-bus.yaml") + ":2:12: kind 'toaster'"), std::string::npos)
        << run.err;
}

TEST(VbusProgramTest, NeverReplacesAFileThatIsNotALink) {
    const testsupport::TempFolder folder;
    const std::string path = folder.file("file");
    std::ofstream(path) << "keep me";
    VbusProcess bus(CCTALK_VBUS, {"--quiet", "--link", path}, 5000);
    EXPECT_FALSE(bus.started());
    EXPECT_EQ(bus.stop(), 2);  // a usage error like any other
    std::string text;
    std::getline(std::ifstream(path), text);
    EXPECT_EQ(text, "keep me");
    unlink(path.c_str());
}

// A usage error is one line naming the option, its value and what it takes, then a pointer to
// --help, never the whole help; a control client with no bus to reach says so.
TEST(VbusProgramTest, UsageErrorsAreOneLineAndAPointerToHelp) {
    const testsupport::TempFolder folder;
    const std::string nobody = folder.file("nobody.control");
    const std::string help = "try 'cctalk-vbus --help'\n";
    const std::string profile = folder.file("bus.yaml");
    std::ofstream(profile) << "devices:\n  - {kind: coin, address: 10}\n  - {kind: coin, address: 10}\n";
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    } cases[] = {
        {{"--bogus"}, 2, "cctalk-vbus: unknown option '--bogus'\n" + help},
        {{"--device", "coin:300"}, 2, "cctalk-vbus: --device coin:300: address 300 is not 2..255\n" + help},
        {{"--device", "coin:1"}, 2, "cctalk-vbus: --device coin:1: address 1 is not 2..255\n" + help},
        {{"--device", "toaster:5"},
         2,
         "cctalk-vbus: --device toaster:5: kind 'toaster' is not memory, hopper, lamps, counters, button, "
         "coin, "
         "bill, keys or display\n" +
             help},
        {{"--device", "hopper:3:fast"},
         2,
         "cctalk-vbus: --device hopper:3:fast: hopper takes zeros, serial, simple, des, crc16, pin=N or "
         "bnv=CODE once each, not 'fast'\n" +
             help},
        {{"--baud", "9601"},
         2,
         "cctalk-vbus: --baud 9601: the rate is not 110, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600 or "
         "115200\n" +
             help},
        {{"--move", "3:1"}, 2, "cctalk-vbus: --move 3:1: address 1 is not 2..255\n" + help},
        {{"--remove", "x"}, 2, "cctalk-vbus: --remove x: address 'x' is not a number 0..255\n" + help},
        {{"--credit-ms", "0.000001"},
         2,
         "cctalk-vbus: --credit-ms takes 0 (never) or 1 to 3600000 ms, not '0.000001'\n" + help},
        {{"--fault", "corrupt-echo:-5"},
         2,
         "cctalk-vbus: --fault corrupt-echo:-5: takes no-echo, corrupt-echo[:0..259], silent:ADDR, "
         "nak:HDR[@ADDR], busy:HDR[@ADDR], bad-checksum:K, break:HDR, byte-gap:MS, late:MS, nak-unknown, "
         "answer-bad-checksum, answer-other-address, no-resync, short-reply:HDR, after-reset:MS, "
         "counter-after-reset:0..255 or silent-header:HDR\n" +
             help},
        {{"--device"}, 2, "cctalk-vbus: missing value for --device\n" + help},
        {{"--link", "/tmp"}, 2, "cctalk-vbus: /tmp exists and is not a symbolic link\n"},
        {{"--profile", profile},
         2,
         "cctalk-vbus: " + profile +
             ":3:5: address 10 is taken by the device at line 2 (say clash: true on both)\n"},
        {{"control", "--control", nobody, "status"},
         1,
         "cctalk-vbus: no bus listens at " + nobody + ": is cctalk-vbus running, and is " + nobody +
             " its --control socket?\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{CCTALK_VBUS};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto run = testsupport::RunArgv(argv);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0];
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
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
    const testsupport::TempFolder folder;
    EnsureApplication();
    VbusProcess bus(CCTALK_VBUS,
                    {"--no-pace", "--link", folder.file("master"), "--master", "100", "--interval", "20"});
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
    const testsupport::TempFolder folder;
    EnsureApplication();
    VbusProcess bus(CCTALK_VBUS, {"--no-pace", "--quiet", "--link", folder.file("stale"), "--master", "100",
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
    const testsupport::TempFolder folder;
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
                        {"--no-pace", "--quiet", "--link", folder.file("fault"), "--fault", c.fault});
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

namespace vbus {
namespace {

// 113 over the real pseudo-terminal: the ACK comes at the old rate, then the device answers only a
// host that followed to the new one, until the control socket puts it back.
TEST(VbusProgramTest, BaudSwitchIsHeardOnlyByAHostThatFollows) {
    const testsupport::TempFolder folder;
    EnsureApplication();
    VbusProcess bus(CCTALK_VBUS, {"--no-pace", "--quiet", "--link", folder.file("bus"), "--credit-ms", "0"});
    ASSERT_TRUE(bus.started()) << bus.error();
    serial::Sio sio([&](int) { return serial::MakeSerialPortLine(bus.link()); });
    ASSERT_EQ(sio.SioReset(0, 1024, 1024), 0);
    const std::uint8_t port = 0;
    cctalk::Link link{sio, port};
    const int at9600 = serial::BaudCodeOfRate(9600), at19200 = serial::BaudCodeOfRate(19200);
    ASSERT_EQ(sio.SioBaud(0, at9600), 0);
    const auto baud = [&](std::uint8_t operation, std::uint8_t code) {
        const std::uint8_t data[] = {operation, code};
        cctalk::TCcFrame reply;
        cctalk::Transact(link, cctalk::MakeRequest(10, 113, data, 2), reply);
        return reply;
    };

    EXPECT_EQ(baud(0, 0).Bytes[4], 1);  // 9600 in use
    EXPECT_EQ(baud(2, 0).Bytes[4], 5);  // 115200 at most
    EXPECT_TRUE(baud(3, 2).Status & cctalk::lsAck);
    EXPECT_TRUE(baud(1, 42).Status & cctalk::lsNack);  // no such rate code
    EXPECT_TRUE(baud(1, 2).Status & cctalk::lsAck);    // to 19200, acknowledged at 9600

    EXPECT_EQ(cctalk::CmdSimplePoll(link, 10), cctalk::lsTimeout | cctalk::lsBadAddress);  // stayed
    EXPECT_EQ(cctalk::CmdSimplePoll(link, 2), cctalk::lsAck);  // the others still listen at 9600
    ASSERT_EQ(sio.SioBaud(0, at19200), 0);
    EXPECT_EQ(cctalk::CmdSimplePoll(link, 10), cctalk::lsAck);  // followed
    EXPECT_EQ(baud(0, 0).Bytes[4], 2);

    const auto run =
        testsupport::RunArgv({CCTALK_VBUS, "control", "--control", bus.link() + ".control", "reset-baud 10"});
    EXPECT_EQ(run.out, "ok\n");
    ASSERT_EQ(sio.SioBaud(0, at9600), 0);
    EXPECT_EQ(cctalk::CmdSimplePoll(link, 10), cctalk::lsAck);
    EXPECT_EQ(bus.stop(), 0);
}

}  // namespace
}  // namespace vbus
