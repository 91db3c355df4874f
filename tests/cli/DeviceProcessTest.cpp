// The device verbs as a user runs them: the cctalk program against a cctalk-vbus process, whose
// devices drop coins and bills on their own clock and pay out coin by coin, and whose control socket
// plays the technician (the hopper's stock, a device's fault).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "vbus/VbusProcess.h"

namespace {

using testsupport::ProgramRun;
using testsupport::RunProgram;

int Lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// One line to the bus's control socket; its one-line answer.
std::string Control(const std::string& path, const std::string& line) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string text = line + "\n";
        if (::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())) {
            char c = 0;
            while (::read(fd, &c, 1) == 1 && c != '\n') answer += c;
        }
    }
    ::close(fd);
    return answer;
}

TEST(DeviceVerbsAgainstVbus, EachWorkflowOnTheVirtualBus) {
    const testsupport::TempFolder folder;
    const std::string link = folder.file("devices");
    vbus::VbusProcess bus(CCTALK_VBUS, {"--quiet", "--link", link, "--credit-ms", "300", "--bill-ms", "400",
                                        "--coin-ms", "50"});
    ASSERT_TRUE(bus.started()) << bus.error();
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--port", bus.link()});
        return RunProgram(args);
    };

    ProgramRun r = run({"inhibit", "10", "--only", "1,2,5-8", "--master", "inhibit"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "inhibits 0x00F3 (wrote 0x00F3)\nenabled: 1,2,5-8\ninhibited: 3,4,9-16\nmaster inhibit: inhibit\n");

    // Inhibited, it drops no coins until --accept opens it; afterwards it is inhibited again.
    r = run({"credits", "10", "--count", "2", "--accept", "--format", "jsonl"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Lines(r.out), 4) << r.out;
    EXPECT_EQ(r.out.rfind(R"({"kind":"ready","counter":0,"buffered":0})", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(R"("kind":"coin","channel":)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"({"kind":"totals","credits":2,)"), std::string::npos) << r.out;
    r = run({"info", "10", "--format", "json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(R"("category":"Coin Acceptor")"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"({"channel":3,"id":"EU020A","value":20,"amount":"0.20","currency":"EUR",)"
                         R"("enabled":false,)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(R"("master_inhibit":"inhibit","scaling":null})"), std::string::npos) << r.out;

    // The timer's bill waits in escrow until the host routes it.
    r = run({"bills", "40", "--count", "1", "--escrow", "accept"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("totals: 1 bill\n"), std::string::npos) << r.out;

    r = run({"payout", "3", "4", "--format", "jsonl", "--interval", "20"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(R"({"requested":4,"paid":4,"unpaid":0,"remaining":0,"stopped":null})"),
              std::string::npos)
        << r.out;

    // A hopper with two coins left pays two of four and says so.
    const std::string control = bus.link() + ".control";
    ASSERT_EQ(Control(control, "stock 3 2"), "ok");
    r = run({"payout", "3", "4", "--format", "jsonl", "--interval", "20"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find(R"({"requested":4,"paid":2,"unpaid":2,"remaining":0,"stopped":null})"),
              std::string::npos)
        << r.out;

    ASSERT_EQ(Control(control, "fault 10 3"), "ok");
    r = run({"selfcheck", "10", "--format", "json"});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find(R"("code":3)"), std::string::npos) << r.out;
    ASSERT_EQ(Control(control, "fault 10 0"), "ok");
    EXPECT_EQ(run({"selfcheck", "10"}).exitCode, 0);
    EXPECT_EQ(bus.stop(), 0);
}

// Coins dropped before credits starts are in the device's buffer at its first read: credits says
// where counting starts and lists them, and counts only what comes after.
TEST(DeviceVerbsAgainstVbus, CoinsDroppedBeforeCreditsStartsAreListedAsBuffered) {
    std::string dir = ::testing::TempDir() + "cctalk-early-coin-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    {
        vbus::VbusProcess bus(CCTALK_VBUS, {"--quiet", "--only", "--device", "coin:10", "--credit-ms", "0",
                                            "--link", dir + "/bus"});
        ASSERT_TRUE(bus.started()) << bus.error();
        const std::string control = bus.link() + ".control";
        ASSERT_EQ(Control(control, "coin 10 3"), "ok");
        ASSERT_EQ(Control(control, "coin 10 1"), "ok");
        const ProgramRun r =
            RunProgram({"--port", bus.link(), "credits", "10", "--duration", "0.5", "--format", "jsonl"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.rfind(R"({"kind":"ready","counter":2,"buffered":2})"
                              "\n",
                              0),
                  0u)
            << r.out;
        EXPECT_NE(r.out.find(R"({"kind":"buffered","counter":1,"event":"coin","channel":3,)"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(R"({"kind":"buffered","counter":2,"event":"coin","channel":1,)"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(R"({"kind":"totals","credits":0,)"), std::string::npos) << r.out;
        EXPECT_EQ(bus.stop(), 0);
    }
    std::filesystem::remove_all(dir);
}

// --pin enters the PIN at the verb's address first: the virtual coin acceptor refuses a wrong one,
// and neither PIN shows in what cctalk prints.
TEST(DeviceVerbsAgainstVbus, GlobalPinIsEnteredBeforeTheVerb) {
    std::string dir = ::testing::TempDir() + "cctalk-pin-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    {
        vbus::VbusProcess bus(CCTALK_VBUS, {"--quiet", "--only", "--device", "coin:10", "--credit-ms", "0",
                                            "--link", dir + "/bus"});
        ASSERT_TRUE(bus.started()) << bus.error();
        ProgramRun r = RunProgram({"--port", bus.link(), "pin", "10", "--change", "0", "482913"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "PIN changed at address 10\n");
        r = RunProgram({"--port", bus.link(), "--pin", "111", "selfcheck", "10"});
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_EQ(r.err, "cctalk: enter PIN (218) at address 10: refused (NAK)\n");
        r = RunProgram({"--port", bus.link(), "--pin", "482913", "selfcheck", "10"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ((r.out + r.err).find("482913"), std::string::npos) << r.out;
        EXPECT_EQ(bus.stop(), 0);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
