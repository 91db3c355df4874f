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
#include <regex>
#include <set>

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
    // A coin the device accepts between the master inhibit opening and the first read is listed
    // as buffered and kept out of the two counted.
    std::smatch ready;
    ASSERT_TRUE(std::regex_search(r.out, ready,
                                  std::regex(R"(^\{"kind":"ready","counter":(\d+),"buffered":(\d+)\})")))
        << r.out;
    EXPECT_EQ(ready[1], ready[2]) << r.out;
    EXPECT_EQ(Lines(r.out), 4 + std::stoi(ready[2])) << r.out;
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
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(\n  1 x EU00\d\dA  \d+\.00 EUR\n  EUR \d+\.00\n)")))
        << r.out;

    // The validator's make-up, and its bills as money through its scaling for the euro.
    r = run({"info", "40", "--format", "json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(std::regex_search(
        r.out,
        std::regex(
            R"re("comms_revision":\[\d+,\d+,\d+\],"build":"[^"]+","rom_checksum":"[0-9A-F]{8}",)re"
            R"re("option_flags":\["stacker","escrow"\],"created":"\d{4}-\d\d-\d\d",)re"
            R"re("modified":"\d{4}-\d\d-\d\d","data_storage":\{"memory":"[^"]+","read_blocks":\d+,)re"
            R"re("read_bytes":\d+,"write_blocks":\d+,"write_bytes":\d+\},"address_mode":\[[^\]]+\],)re")))
        << r.out;
    EXPECT_NE(r.out.find(R"({"channel":1,"id":"EU0005A","value":5,"amount":"5.00","currency":"EUR",)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(R"("scaling":[{"country":"EU","factor":100,"decimals":2}])"), std::string::npos)
        << r.out;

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

// --pin enters the PIN at the verb's address first: a PIN-protected coin acceptor is silent to the
// write of its inhibits without it or with a wrong one, and takes it with the right one; no PIN
// shows in what cctalk prints.
TEST(DeviceVerbsAgainstVbus, GlobalPinIsEnteredBeforeTheVerb) {
    std::string dir = ::testing::TempDir() + "cctalk-pin-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    {
        vbus::VbusProcess bus(CCTALK_VBUS, {"--quiet", "--only", "--device", "coin:10:pin=482913",
                                            "--credit-ms", "0", "--link", dir + "/bus"});
        ASSERT_TRUE(bus.started()) << bus.error();
        const std::pair<std::vector<std::string>, int> runs[] = {
            {{"inhibit", "10", "--all"}, 1},
            {{"--pin", "111", "inhibit", "10", "--all"}, 1},
            {{"--pin", "482913", "inhibit", "10", "--all"}, 0},
        };
        for (const auto& [words, code] : runs) {
            std::vector<std::string> args{"--port", bus.link()};
            args.insert(args.end(), words.begin(), words.end());
            const ProgramRun r = RunProgram(args);
            EXPECT_EQ(r.exitCode, code) << r.out << r.err;
            EXPECT_EQ((r.out + r.err).find("482913"), std::string::npos) << r.out << r.err;
        }
        EXPECT_EQ(bus.stop(), 0);
    }
    std::filesystem::remove_all(dir);
}

// address resolve untangles devices that share an address: each ends at an address of its own,
// the first back at the shared one; the bus's seed makes the random draws repeat.
TEST(DeviceVerbsAgainstVbus, AddressResolveGivesEachDeviceItsOwnAddress) {
    for (const int devices : {2, 3, 5}) {
        SCOPED_TRACE(devices);
        std::string dir = ::testing::TempDir() + "cctalk-resolve-XXXXXX";
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        {
            std::vector<std::string> args{"--quiet",     "--only", "--seed", "7",
                                          "--credit-ms", "0",      "--link", dir + "/bus"};
            for (int i = 0; i < devices; ++i) args.insert(args.end(), {"--device", "coin:3"});
            vbus::VbusProcess bus(CCTALK_VBUS, args);
            ASSERT_TRUE(bus.started()) << bus.error();
            const ProgramRun r = RunProgram({"--port", bus.link(), "address", "resolve", "--format", "json"});
            EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
            EXPECT_NE(r.out.find(R"("clashes_left":0})"), std::string::npos) << r.out;
            std::set<std::string> targets;
            const std::regex move(R"re(\{"serial":\d+,"category":"Coin Acceptor","from":3,"to":(\d+)\})re");
            for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), move);
                 it != std::sregex_iterator(); ++it)
                targets.insert((*it)[1]);
            EXPECT_EQ(targets.size(), static_cast<std::size_t>(devices)) << r.out;
            EXPECT_EQ(targets.count("3"), 1u) << r.out;
            // Afterwards each answers alone: nothing is left to resolve.
            const ProgramRun again = RunProgram({"--port", bus.link(), "address", "resolve"});
            EXPECT_EQ(again.exitCode, 0) << again.out;
            EXPECT_EQ(again.out, "no address is shared\n");
            EXPECT_EQ(bus.stop(), 0);
        }
        std::filesystem::remove_all(dir);
    }
}

// Two runs that once went wrong: a scan just before (its last replies at the shared address still
// on the line) must not read as "no address is shared"; and a draw that lands on the key panel's
// 71 (seed 7 on the default bus) must leave the key panel there and report the move from 20.
TEST(DeviceVerbsAgainstVbus, AddressResolveAfterAScanAndOnALandingDraw) {
    struct Case {
        const char* name;
        std::vector<std::string> devices;
        bool scanFirst;
        int devicesAfter;
    };
    const Case cases[] = {
        {"after a scan",
         {"--only", "--device", "coin:20", "--device", "hopper:20", "--device", "hopper:3"},
         true,
         3},
        {"onto the key panel", {"--device", "coin:20", "--device", "hopper:20"}, false, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::TempFolder folder;
        std::vector<std::string> args{"--quiet", "--seed",          "7", "--credit-ms", "0",
                                      "--link",  folder.file("bus")};
        args.insert(args.end(), c.devices.begin(), c.devices.end());
        vbus::VbusProcess bus(CCTALK_VBUS, args);
        ASSERT_TRUE(bus.started()) << bus.error();
        if (c.scanFirst) {
            EXPECT_EQ(RunProgram({"--port", bus.link(), "scan"}).exitCode, 0);
        }
        const ProgramRun r = RunProgram({"--port", bus.link(), "address", "resolve", "--format", "json"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(R"("clashes_left":0})"), std::string::npos) << r.out;
        std::multiset<std::string> from, to;
        const std::regex move(R"re("from":(\d+),"to":(\d+)\})re");
        for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), move); it != std::sregex_iterator();
             ++it) {
            from.insert((*it)[1]);
            to.insert((*it)[2]);
        }
        EXPECT_EQ(from, (std::multiset<std::string>{"20", "20"})) << r.out;
        EXPECT_EQ(to.count("20"), 1u) << r.out;
        EXPECT_EQ(r.out.find("Keypad"), std::string::npos) << r.out;
        const ProgramRun scan = RunProgram({"--port", bus.link(), "scan"});
        EXPECT_NE(scan.out.find(std::to_string(c.devicesAfter) + " devices found"), std::string::npos)
            << scan.out;
        if (!c.scanFirst) {
            EXPECT_TRUE(std::regex_search(scan.out, std::regex("\\n71 +sum8 +Keypad"))) << scan.out;
        }
        EXPECT_EQ(bus.stop(), 0);
    }
}

// The service verbs over the pseudo-terminal: a baud switch the host follows, then a storage dump
// and its load at the new rate, and a sorter path written and read back.
TEST(DeviceVerbsAgainstVbus, BaudSwitchThenStorageAndSorterAtTheNewRate) {
    std::string dir = ::testing::TempDir() + "cctalk-service-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    {
        vbus::VbusProcess bus(CCTALK_VBUS, {"--quiet", "--only", "--device", "coin:10", "--credit-ms", "0",
                                            "--link", dir + "/bus"});
        ASSERT_TRUE(bus.started()) << bus.error();
        const auto run = [&](std::vector<std::string> args) {
            args.insert(args.begin(), {"--port", bus.link()});
            return RunProgram(args);
        };
        ProgramRun r = run({"baud", "10", "--switch", "57600", "--format", "json"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "{\"address\":10,\"rate\":57600,\"verified\":true}\n");
        EXPECT_EQ(r.err, "cctalk: other devices on the line stay at their rate\n");
        EXPECT_EQ(run({"baud", "10"}).exitCode, 1);  // the host at 9600 no longer reaches it
        r = run({"--baud", "57600", "baud", "10"});
        EXPECT_EQ(r.out, "address 10: 57600 baud in use\n");

        const std::string dump = dir + "/blocks.bin";
        r = run({"--baud", "57600", "storage", "10", "--dump", dump});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        ASSERT_TRUE(std::filesystem::exists(dump));
        r = run({"--baud", "57600", "storage", "10", "--load", dump});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("each read back"), std::string::npos) << r.out;

        r = run({"--baud", "57600", "sorter", "10", "--path", "2=3", "--format", "json"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(R"({"channel":2,"path":3})"), std::string::npos) << r.out;
        EXPECT_EQ(bus.stop(), 0);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
