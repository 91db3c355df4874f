// Bus profiles: the shipped default profile is the default bus, and a faulty file is refused whole
// with the place of its first fault.
#include <gtest/gtest.h>

#include "tests/vbus/VbusTestSupport.h"
#include "vbus/Bus.h"
#include "vbus/Options.h"
#include "vbus/Profile.h"

namespace vbus {
namespace {

struct Seen {
    std::string kind;
    int address;
    std::uint32_t serial;
    bool crc16;
    double delayMs;
    bool locked;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> Devices(const Bus& bus) {
    std::vector<Seen> seen;
    for (const auto& d : bus.devices())
        seen.push_back(
            {d->kind(), d->address(), d->identity().serial, d->crc16(), d->responseDelayMs(), d->locked()});
    return seen;
}

TEST(ProfileTest, TheShippedDefaultProfileIsTheDefaultBus) {
    Options o;
    ASSERT_EQ(ParseOptions({"--profile", CCTALK_DEFAULT_PROFILE, "--seed", "7"}, o), std::nullopt);
    Bus fromProfile(7), builtIn(7);
    ASSERT_EQ(BuildBus(o, fromProfile), std::nullopt);
    AddDefaultDevices(builtIn, 7);
    EXPECT_EQ(Devices(fromProfile), Devices(builtIn));
    EXPECT_EQ(Devices(fromProfile).size(), DefaultDevices().size());
}

TEST(ProfileTest, EachSettingReachesItsDevice) {
    std::string error;
    const auto profile = ParseProfile(
        "devices:\n"
        "  - {kind: coin, address: 12, option: inhibited, checksum: crc16, pin: 4660, serial: 99, delay_ms: "
        "7}\n"
        "  - {kind: button, address: 7, clash: true}\n"
        "  - {kind: button, address: 7, clash: true}\n",
        "p.yaml", error);
    ASSERT_TRUE(profile) << error;
    Options o;
    o.profile = profile;
    Bus bus;
    ASSERT_EQ(BuildBus(o, bus), std::nullopt);
    EXPECT_EQ(Devices(bus), (std::vector<Seen>{{"coin", 12, 99, true, 7, true},
                                               {"button", 7, 0x070001, false, 2, false},
                                               {"button", 7, 0x070001, false, 2, false}}));
    EXPECT_EQ(bus.deviceAt(12)->reply(BuildCrc16Frame(12, 227), 0), BuildCrc16Frame(1, 0, Bytes{0}));
}

// Identity strings and the shape of the host data are what the device then says on the line.
TEST(ProfileTest, IdentityAndStorageShapeAreWhatTheDeviceSays) {
    std::string error;
    const auto profile = ParseProfile(
        "devices:\n"
        "  - kind: hopper\n    address: 3\n    manufacturer: ACME\n    product: Payout 9\n"
        "    build: B-17\n    storage: {memory: 1, blocks: 2, block_size: 8}\n",
        "p.yaml", error);
    ASSERT_TRUE(profile) << error;
    Options o;
    o.profile = profile;
    Bus bus;
    ASSERT_EQ(BuildBus(o, bus), std::nullopt);
    using test::Ack;
    using test::Req;
    using test::Text;
    const struct {
        std::uint8_t header;
        Bytes data, reply;
    } cases[] = {
        {246, {}, Ack(3, Text("ACME"))}, {244, {}, Ack(3, Text("Payout 9"))},
        {192, {}, Ack(3, Text("B-17"))}, {216, {}, Ack(3, {1, 2, 8, 2, 8})},
        {215, {1}, Ack(3, Bytes(8, 0))}, {215, {2}, test::Rep(3, 5)},  // a block past the last: NAK
    };
    for (const auto& c : cases)
        EXPECT_EQ(bus.deviceAt(3)->reply(Req(3, c.header, c.data), 0), c.reply) << int(c.header);
}

TEST(ProfileTest, AFaultyProfileIsRefusedWithItsPlace) {
    const std::pair<const char*, std::string> cases[] = {
        {"devices:\n  - {kind: toaster, address: 5}\n",
         "p.yaml:2:12: kind 'toaster' is not one of memory, hopper, lamps, counters, button, coin, bill, "
         "keys, "
         "display"},
        {"devices:\n  - {kind: coin, address: 10, colour: red}\n",
         "p.yaml:2:31: unknown key 'colour' (kind, address, option, checksum, pin, bnv, serial, delay_ms, "
         "manufacturer, product, build, storage, clash)"},
        {"devices:\n  - {kind: coin, address: 10, build: \"\"}\n",
         "p.yaml:2:38: build takes 1..250 printable ASCII characters"},
        {"devices:\n  - {kind: coin, address: 10, product: \"caf\\xE9\"}\n",
         "p.yaml:2:40: product takes 1..250 printable ASCII characters"},
        {"devices:\n  - {kind: lamps, address: 5, storage: {blocks: 2}}\n",
         "p.yaml:2:40: lamps keeps no host data"},
        {"devices:\n  - {kind: coin, address: 10, storage: {blocks: 0}}\n",
         "p.yaml:2:49: blocks takes 1..255, not '0'"},
        {"devices:\n  - {kind: coin, address: 10, storage: {size: 4}}\n",
         "p.yaml:2:41: unknown key 'size' (memory, blocks, block_size)"},
        {"devices:\n  - {kind: coin, address: 10}\n  - {kind: bill, address: 10}\n",
         "p.yaml:3:5: address 10 is taken by the device at line 2 (say clash: true on both)"},
        {"devices:\n  - {kind: coin, address: 10}\n  - {kind: coin, address: 10, clash: true}\n",
         "p.yaml:3:5: address 10 is taken by the device at line 2 (say clash: true on both)"},
        {"devices:\n  - {kind: coin, address: 1}\n", "p.yaml:2:27: address takes 2..255, not '1'"},
        {"devices:\n  - {kind: coin, address: 10, pin: 99999999999}\n",
         "p.yaml:2:36: pin takes 1..4294967295"},
        {"devices:\n  - {kind: bill, address: 40, option: inhibited}\n",
         "p.yaml:2:39: bill takes no option 'inhibited'"},
        {"devices:\n  - {kind: coin, address: 10, checksum: md5}\n",
         "p.yaml:2:41: checksum takes sum8 or crc16, not 'md5'"},
        {"devices:\n  - {address: 10}\n", "p.yaml:2:5: a device needs a kind"},
        {"bus: []\n", "p.yaml:1:1: unknown key 'bus' (devices)"},
        {"devices:\n  - {kind: coin, address: [10\n", "p.yaml:3:1: end of sequence flow not found"},
    };
    for (const auto& [text, expected] : cases) {
        std::string error;
        EXPECT_EQ(ParseProfile(text, "p.yaml", error), std::nullopt) << text;
        EXPECT_EQ(error, expected);
        EXPECT_EQ(error.find("99999999999"), std::string::npos);
    }
    std::string error;
    EXPECT_EQ(ReadProfile("/nonexistent/bus.yaml", error), std::nullopt);
    EXPECT_EQ(error, "cannot read /nonexistent/bus.yaml: No such file or directory");
}

}  // namespace
}  // namespace vbus
