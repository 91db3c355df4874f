#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "tests/vbus/VbusTestSupport.h"
#include "vbus/Bus.h"
#include "vbus/Options.h"

namespace vbus {
namespace {

using test::Ack;
using test::Rep;
using test::Req;
using test::Text;

TEST(BusTest, AddressPollAnswersInAscendingOrderFourMsPerAddress) {
    Bus bus(1);
    AddDefaultDevices(bus, 1);
    const auto answers = bus.route(Req(0, 253), 0);
    const Bytes addresses{2, 3, 5, 6, 7, 10, 40, 71, 100};
    ASSERT_EQ(answers.size(), addresses.size());
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].bytes, Bytes{addresses[i]});
        EXPECT_EQ(answers[i].delayMs, 4.0 * addresses[i]);
    }
    EXPECT_EQ(bus.answer(Req(0, 253), 0), addresses);
}

TEST(BusTest, AddressClashAnswersAfterRandomFourMsSteps) {
    Bus bus(5);
    AddDefaultDevices(bus, 1);
    std::string everyone;
    double last = 0;
    for (const auto& e : bus.route(Req(0, 252), 0)) {
        EXPECT_EQ(e.bytes.size(), 1u);
        EXPECT_EQ(std::fmod(e.delayMs, 4.0), 0.0);
        EXPECT_LE(e.delayMs, 1020.0);
        EXPECT_GE(e.delayMs, last);
        last = e.delayMs;
        everyone += e.from + "+";
    }
    for (const auto& d : bus.devices())
        EXPECT_NE(everyone.find(Label(*d) + "+"), std::string::npos) << Label(*d);
    EXPECT_EQ(bus.answer(Req(40, 252), 0), Bytes{40});  // to one address: only the devices there
}

// Each device draws its clash delay from a generator of its own: the delays of the two devices at 7
// are the same whether or not the host also polls the one at 10 in between, and they draw apart.
TEST(BusTest, EachDeviceDrawsItsOwnClashDelay) {
    const auto delaysAt7 = [](bool pollTenToo) {
        Bus bus(3);
        for (std::uint8_t address : {7, 7, 10}) bus.add(MakeDevice("button", address, 3 + address));
        std::vector<double> delays;
        for (int round = 0; round < 8; ++round) {
            if (pollTenToo) bus.route(Req(10, 252), 0);
            for (const auto& e : bus.route(Req(7, 252), 0)) delays.push_back(e.delayMs);
        }
        return delays;
    };
    const auto alone = delaysAt7(false);
    EXPECT_EQ(alone, delaysAt7(true));
    EXPECT_GT(alone.size(), 8u);  // most rounds give two answers, not one merged one
}

TEST(BusTest, DevicesSharingAnAddressTalkOverEachOther) {
    Bus bus(1);
    bus.add(MakeDevice("memory", 2, 1));
    bus.add(MakeDevice("hopper", 2, 1));
    auto answers = bus.route(Req(2, 245), 0);  // "Memory" and "Payout" at once
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].from, "memory@2+hopper@2");
    EXPECT_FALSE(ParseRequest(answers[0].bytes));
    EXPECT_EQ(bus.answer(Req(0, 253), 0), Bytes{2});
}

TEST(BusTest, NothingAnswersWhereNoDeviceIs) {
    Bus bus(1);
    AddDefaultDevices(bus, 1);
    EXPECT_TRUE(bus.route(Req(99, 254), 0).empty());
    EXPECT_TRUE(bus.route(Req(0, 254), 0).empty());
    EXPECT_TRUE(bus.route(Bytes{2, 0, 1, 254, 0}, 0).empty());
}

TEST(BusTest, InjectedFaults) {
    auto make = [](auto setUp) {
        auto bus = std::make_unique<Bus>(1);
        AddDefaultDevices(*bus, 1);
        setUp(bus->faults());
        return bus;
    };
    {
        auto bus = make([](Faults& f) { f.silent.insert(2); });
        EXPECT_EQ(bus->answer(Req(2, 254), 0), Bytes{});
        EXPECT_EQ(bus->answer(Req(0, 253), 0), (Bytes{3, 5, 6, 7, 10, 40, 71, 100}));
    }
    {
        auto bus = make([](Faults& f) { f.headerFaults.push_back({254, 2, 5}); });
        EXPECT_EQ(bus->answer(Req(2, 254), 0), Rep(2, 5));
        EXPECT_EQ(bus->answer(Req(3, 254), 0), Ack(3));
    }
    {
        // BUSY at every address, and the device does not act on the request.
        auto bus = make([](Faults& f) { f.headerFaults.push_back({214, 0, 6}); });
        EXPECT_EQ(bus->answer(Req(2, 214, {0, 0, 9}), 0), Rep(2, 6));
        EXPECT_EQ(bus->answer(Req(2, 215, {0, 0, 1}), 0), Ack(2, {0}));
    }
    {
        auto bus = make([](Faults& f) { f.badChecksumEvery = 2; });
        EXPECT_EQ(bus->answer(Req(2, 254), 0), Ack(2));
        Bytes bad = Ack(2);
        ++bad.back();
        EXPECT_EQ(bus->answer(Req(2, 254), 0), bad);
        EXPECT_EQ(bus->answer(Req(2, 254), 0), Ack(2));
    }
    {
        auto bus = make([](Faults& f) { f.brokenHeaders.insert(246); });
        const Bytes whole = Ack(2, Text("VBS"));
        EXPECT_EQ(bus->answer(Req(2, 246), 0), Bytes(whole.begin(), whole.begin() + 4));
    }
}

// Each fault that breaks a rule of the standard, as --fault gives it, over the exchanges that show it:
// the moment the request ends, the request, and the whole answer the bus gives.
TEST(BusTest, RuleBreakingFaults) {
    struct Exchange {
        double ms;
        Bytes request, answer;
    };
    const Bytes counterSeven{7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<std::pair<std::string, std::vector<Exchange>>> cases = {
        {"nak-unknown", {{0, Req(2, 10), Rep(2, 5)}, {0, Req(2, 254), Ack(2)}, {0, Req(99, 10), {}}}},
        {"silent-header:245", {{0, Req(2, 245), {}}, {0, Req(3, 245), {}}, {0, Req(2, 254), Ack(2)}}},
        {"short-reply:246", {{0, Req(2, 246), Ack(2, Text("VB"))}, {0, Req(2, 245), Ack(2, Text("Memory"))}}},
        {"answer-other-address",
         {{0, Req(99, 254), {}}, {0, Req(3, 254), Ack(3)}, {0, Req(99, 254), Ack(3)}, {0, Req(0, 254), {}}}},
        {"after-reset:1000",
         {{0, Req(2, 1), Ack(2)},
          {500, Req(2, 254), {}},
          {500, Req(3, 254), Ack(3)},
          {1100, Req(2, 254), Ack(2)}}},
        {"counter-after-reset:7",
         {{0, Req(10, 229), Ack(10, Bytes(11, 0))},
          {0, Req(10, 1), Ack(10)},
          {0, Req(10, 229), Ack(10, counterSeven)}}},
    };
    for (const auto& [fault, exchanges] : cases) {
        SCOPED_TRACE(fault);
        Options o;
        ASSERT_EQ(ParseOptions({"--fault", fault}, o), std::nullopt);
        Bus bus(1);
        AddDefaultDevices(bus, 1);
        bus.faults() = o.faults;
        for (const auto& e : exchanges) EXPECT_EQ(bus.answer(e.request, e.ms), e.answer) << e.ms;
    }
}

TEST(OptionsTest, ReadsACommandLine) {
    Options o;
    const std::vector<std::string> args{"--link",     "/tmp/x",
                                        "--baud",     "115200",
                                        "--no-pace",  "--quiet",
                                        "--delay",    "0.5",
                                        "--device",   "memory:20",
                                        "--remove",   "100",
                                        "--move",     "3:30",
                                        "--fault",    "no-echo",
                                        "--fault",    "corrupt-echo:4",
                                        "--fault",    "silent:7",
                                        "--fault",    "nak:254@2",
                                        "--fault",    "busy:246",
                                        "--fault",    "bad-checksum:3",
                                        "--fault",    "break:31",
                                        "--keys",     "9,137",
                                        "--master",   "100",
                                        "--interval", "50",
                                        "--seed",     "9"};
    ASSERT_EQ(ParseOptions(args, o), std::nullopt);
    EXPECT_EQ(o.link, "/tmp/x");
    EXPECT_EQ(o.line.baud, 115200);
    EXPECT_FALSE(o.line.paced);
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(o.responseDelayMs, 0.5);
    EXPECT_EQ(o.added, (std::vector<std::pair<std::string, std::uint8_t>>{{"memory", 20}}));
    EXPECT_TRUE(o.faults.noEcho);
    EXPECT_EQ(o.faults.corruptEchoAt, 4);
    EXPECT_EQ(o.faults.silent.count(7), 1u);
    ASSERT_EQ(o.faults.headerFaults.size(), 2u);
    EXPECT_EQ(o.faults.headerFaults[0].address, 2);
    EXPECT_EQ(o.faults.headerFaults[0].replyHeader, 5);
    EXPECT_EQ(o.faults.headerFaults[1].address, 0);
    EXPECT_EQ(o.faults.headerFaults[1].replyHeader, 6);
    EXPECT_EQ(o.faults.badChecksumEvery, 3);
    EXPECT_EQ(o.faults.brokenHeaders.count(31), 1u);
    EXPECT_EQ(o.devices.keyScript, (std::vector<std::uint8_t>{9, 137}));
    EXPECT_EQ(o.masterPoll, 100);
    EXPECT_EQ(o.masterIntervalMs, 50);
    EXPECT_EQ(o.seed, 9u);
}

TEST(OptionsTest, RefusesWhatItCannotRead) {
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{{"--bogus"},
                                                                               {"--baud", "fast"},
                                                                               {"--baud"},
                                                                               {"--device", "memory"},
                                                                               {"--device", "memory:1"},
                                                                               {"--fault", "nak"},
                                                                               {"--fault", "fire:1"},
                                                                               {"--fault", "bad-checksum:0"},
                                                                               {"--master", "1"},
                                                                               {"--keys", "9,,1"},
                                                                               {"--move", "3"},
                                                                               {"--delay", "-1"},
                                                                               {"--remove", "256"}}) {
        Options o;
        EXPECT_NE(ParseOptions(args, o), std::nullopt) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    }
}

TEST(OptionsTest, BuildsTheBusItDescribes) {
    auto build = [](std::vector<std::string> args, Bus& bus) {
        Options o;
        EXPECT_EQ(ParseOptions(args, o), std::nullopt);
        return BuildBus(o, bus);
    };
    {
        Bus bus;
        ASSERT_EQ(build({"--only", "--device", "memory:20", "--device", "keys:21"}, bus), std::nullopt);
        ASSERT_EQ(bus.devices().size(), 2u);
        EXPECT_EQ(bus.deviceAt(20)->kind(), "memory");
        EXPECT_EQ(bus.deviceAt(21)->kind(), "keys");
    }
    {
        Bus bus;
        ASSERT_EQ(build({"--move", "3:30", "--remove", "7", "--master", "100", "--delay", "0"}, bus),
                  std::nullopt);
        EXPECT_EQ(bus.deviceAt(3), nullptr);
        EXPECT_EQ(bus.deviceAt(30)->kind(), "hopper");
        EXPECT_EQ(bus.deviceAt(7), nullptr);
        EXPECT_EQ(bus.deviceAt(100), nullptr);  // the host answers there in master mode
        for (const auto& d : bus.devices()) EXPECT_EQ(d->responseDelayMs(), 0.0);
    }
    Bus bus;
    EXPECT_NE(build({"--move", "99:5"}, bus), std::nullopt);
}

// Restores an environment variable when it goes.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : m_name(name) {
        if (const char* v = std::getenv(name)) m_saved = v;
    }
    ~EnvGuard() {
        if (m_saved)
            setenv(m_name, m_saved->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_saved;
};

TEST(OptionsTest, DefaultLinkFollowsTheRuntimeDirectoryElseAPrivateOne) {
    EnvGuard xdg("XDG_RUNTIME_DIR"), tmp("TMPDIR");
    setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(DefaultLinkPath(), "/run/user/1000/cctalk-vbus");
    EXPECT_EQ(PrivateLinkDirectory(), "");
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("TMPDIR");
    const std::string uid = std::to_string(getuid());
    EXPECT_EQ(DefaultLinkPath(), "/tmp/cctalk-vbus-" + uid + "/bus");
    setenv("TMPDIR", "/var/tmp/", 1);
    EXPECT_EQ(PrivateLinkDirectory(), "/var/tmp/cctalk-vbus-" + uid);
    EXPECT_EQ(DefaultLinkPath(), "/var/tmp/cctalk-vbus-" + uid + "/bus");
}

const std::string kFaultForms =
    "takes no-echo, corrupt-echo[:0..259], silent:ADDR, nak:HDR[@ADDR], busy:HDR[@ADDR], bad-checksum:K, "
    "break:HDR, byte-gap:MS, late:MS, nak-unknown, answer-bad-checksum, answer-other-address, no-resync, "
    "short-reply:HDR, after-reset:MS, counter-after-reset:0..255 or silent-header:HDR";

// Every time option names its range when refused, and a fault argument that would do nothing is refused.
TEST(OptionsTest, TimesAndFaultArgumentsOutsideTheirRangeAreRefused) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"--credit-ms", "0.001"}, "--credit-ms takes 0 (never) or 1 to 3600000 ms, not '0.001'"},
        {{"--bill-ms", "1e-300"}, "--bill-ms takes 0 (never) or 1 to 3600000 ms, not '1e-300'"},
        {{"--key-ms", "inf"}, "--key-ms takes 0 (never) or 1 to 3600000 ms, not 'inf'"},
        {{"--coin-ms", "0"}, "--coin-ms takes 1 to 3600000 ms, not '0'"},
        {{"--interval", "nan"}, "--interval takes 1 to 3600000 ms, not 'nan'"},
        {{"--interval", "0.5"}, "--interval takes 1 to 3600000 ms, not '0.5'"},
        {{"--delay", "3600001"}, "--delay takes 0 to 3600000 ms, not '3600001'"},
        {{"--key-ms"}, "missing value for --key-ms"},
        {{"--fault", "corrupt-echo:-5"}, "--fault corrupt-echo:-5: " + kFaultForms},
        {{"--fault", "corrupt-echo:260"}, "--fault corrupt-echo:260: " + kFaultForms},
        {{"--fault", "nak-unknown:1"}, "--fault nak-unknown:1: " + kFaultForms},
        {{"--fault", "short-reply"}, "--fault short-reply: " + kFaultForms},
        {{"--fault", "silent-header:256"}, "--fault silent-header:256: " + kFaultForms},
        {{"--fault", "counter-after-reset:256"}, "--fault counter-after-reset:256: " + kFaultForms},
        {{"--fault", "after-reset:-1"}, "--fault after-reset:-1: " + kFaultForms},
    };
    for (const auto& [args, error] : refused) {
        Options o;
        EXPECT_EQ(ParseOptions(args, o), error) << args[0];
    }
    Options o;
    ASSERT_EQ(ParseOptions({"--credit-ms", "0", "--key-ms", "1", "--bill-ms", "3600000", "--delay", "0",
                            "--coin-ms", "1.5", "--fault", "corrupt-echo:259"},
                           o),
              std::nullopt);
    EXPECT_EQ(o.devices.coinCreditMs, 0);
    EXPECT_EQ(o.devices.keyIntervalMs, 1);
    EXPECT_EQ(o.devices.hopperCoinMs, 1.5);
    EXPECT_EQ(o.faults.corruptEchoAt, 259);
}

// A link where another local user could plant or swap it is refused.
TEST(OptionsTest, LinkPathsOthersCouldTakeAreRefused) {
    std::string base = ::testing::TempDir() + "cctalk-link-XXXXXX";
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    const std::string dir = base + "/private", shared = base + "/shared", sticky = base + "/sticky";
    ASSERT_EQ(MakePrivateDirectory(dir), std::nullopt);
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(MakePrivateDirectory(dir), std::nullopt);  // there already, and ours alone

    EXPECT_EQ(CheckLinkPath(dir + "/bus"), std::nullopt);
    ASSERT_EQ(symlink("/dev/null", (dir + "/bus").c_str()), 0);
    EXPECT_EQ(CheckLinkPath(dir + "/bus"), std::nullopt);  // our own link, from an earlier run
    std::fclose(std::fopen((dir + "/file").c_str(), "w"));
    EXPECT_EQ(CheckLinkPath(dir + "/file"), dir + "/file exists and is not a symbolic link");

    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    EXPECT_EQ(CheckLinkPath(shared + "/bus"),
              "the directory " + shared + " of the link is writable by other users; choose another --link");
    EXPECT_NE(MakePrivateDirectory(shared), std::nullopt);
    ASSERT_EQ(symlink(dir.c_str(), (base + "/planted").c_str()), 0);
    EXPECT_NE(MakePrivateDirectory(base + "/planted"), std::nullopt);  // a link in its place is not followed

    ASSERT_EQ(mkdir(sticky.c_str(), 0700), 0);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    EXPECT_EQ(CheckLinkPath(sticky + "/bus"), std::nullopt);
    ASSERT_EQ(symlink("/dev/null", (sticky + "/bus").c_str()), 0);
    EXPECT_EQ(CheckLinkPath(sticky + "/bus"), std::nullopt);
    if (getuid() == 0) {  // only root can give a link to somebody else
        ASSERT_EQ(lchown((sticky + "/bus").c_str(), 65534, 65534), 0);
        EXPECT_EQ(CheckLinkPath(sticky + "/bus"), sticky + "/bus belongs to another user");
        ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
        EXPECT_NE(MakePrivateDirectory(dir), std::nullopt);
    }
    std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace vbus
