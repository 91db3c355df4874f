// Bus profiles: the shipped default profile is the default bus, and a faulty file is refused whole
// with the place of its first fault.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/TempFolder.h"
#include "tests/vbus/VbusTestSupport.h"
#include "vbus/Bus.h"
#include "vbus/Options.h"
#include "vbus/Profile.h"

namespace vbus {
namespace {

// A snapshot of what a device shows of itself, so that two buses can be compared with one
// EXPECT_EQ. Equality takes in each field. The braces in Devices and in the expected lists fill
// the fields by position, so a new field belongs at the end and in those lists too.
struct Seen {
    std::string kind;
    int address;
    std::uint32_t serial;
    bool crc16;
    double delayMs;
    bool locked;
    bool operator==(const Seen&) const = default;
};

// Keeps the order of the bus, so comparing two results checks the order of the devices as well as
// their settings. Devices that share an address each get an entry of their own, which a lookup by
// address could not show.
std::vector<Seen> Devices(const Bus& bus) {
    std::vector<Seen> seen;
    for (const auto& d : bus.devices())
        seen.push_back(
            {d->kind(), d->address(), d->identity().serial, d->crc16(), d->responseDelayMs(), d->locked()});
    return seen;
}

// The bus a profile's text gives.
void BuildFrom(const std::string& text, Bus& bus, const std::string& name = "p.yaml") {
    // ASSERT macros return from this function alone, so it has to be void, and callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well. The name is more than a label: it heads the error
    // messages, and a relative state file is looked for beside it.
    std::string error;
    Options o;
    o.profile = ParseProfile(text, name, error);
    ASSERT_TRUE(o.profile) << error;
    ASSERT_EQ(BuildBus(o, bus), std::nullopt);
}

// The profile file and the built-in table describe the same bus twice; a change to one without the
// other fails here. The shipped file's path comes from the build as CCTALK_DEFAULT_PROFILE.
TEST(ProfileTest, TheShippedDefaultProfileIsTheDefaultBus) {
    Options o;
    ASSERT_EQ(ParseOptions({"--profile", CCTALK_DEFAULT_PROFILE, "--seed", "7"}, o), std::nullopt);
    // Seed 7 goes to both buses and to both ways of adding devices, so a serial that depends on
    // the seed cannot make the two lists differ.
    Bus fromProfile(7), builtIn(7);
    ASSERT_EQ(BuildBus(o, fromProfile), std::nullopt);
    AddDefaultDevices(builtIn, 7);
    EXPECT_EQ(Devices(fromProfile), Devices(builtIn));
    // Two lists that were both empty would also be equal, so the length is checked against the
    // table itself.
    EXPECT_EQ(Devices(fromProfile).size(), DefaultDevices().size());
}

TEST(ProfileTest, EachSettingReachesItsDevice) {
    Bus bus;
    ASSERT_NO_FATAL_FAILURE(BuildFrom(
        "devices:\n"
        "  - {kind: coin, address: 12, option: inhibited, checksum: crc16, pin: 4660, serial: 99, delay_ms: "
        "7}\n"
        "  - {kind: button, address: 7, clash: true}\n"
        "  - {kind: button, address: 7, clash: true}\n",
        bus));
    // The PIN shows only as locked being true, and delay_ms 7 as the response delay. The buttons
    // name no serial and get 0x070001, which is 7 * 65536 + 1 for address 7. Both are listed
    // because each says clash: true.
    EXPECT_EQ(Devices(bus), (std::vector<Seen>{{"coin", 12, 99, true, 7, true},
                                               {"button", 7, 0x070001, false, 2, false},
                                               {"button", 7, 0x070001, false, 2, false}}));
    // Shows two more settings at work: request and reply are framed with CRC16, and the data byte
    // 0 comes from option: inhibited. The device is still locked here, so this header is answered
    // without the PIN.
    EXPECT_EQ(bus.deviceAt(12)->reply(BuildCrc16Frame(12, 227), 0), BuildCrc16Frame(1, 0, Bytes{0}));
}

// Identity strings and the shape of the host data are what the device then says on the line.
TEST(ProfileTest, IdentityAndStorageShapeAreWhatTheDeviceSays) {
    Bus bus;
    ASSERT_NO_FATAL_FAILURE(
        BuildFrom("devices:\n"
                  "  - kind: hopper\n    address: 3\n    manufacturer: ACME\n    product: Payout 9\n"
                  "    build: B-17\n    storage: {memory: 1, blocks: 2, block_size: 8}\n",
                  bus));
    using test::Ack;
    using test::Req;
    using test::Text;
    // The storage shape is given once in the profile but reported twice by header 216, for reading
    // and for writing: memory 1, then 2 blocks of 8 bytes, then 2 and 8 again. Blocks count from
    // 0, so with two blocks number 1 is the last that can be read, and unwritten data reads as
    // zeros.
    const struct {
        std::uint8_t header;
        Bytes data, reply;
    } cases[] = {
        {246, {}, Ack(3, Text("ACME"))}, {244, {}, Ack(3, Text("Payout 9"))},
        {192, {}, Ack(3, Text("B-17"))}, {216, {}, Ack(3, {1, 2, 8, 2, 8})},
        {215, {1}, Ack(3, Bytes(8, 0))}, {215, {2}, test::Rep(3, 5)},  // a block past the last: NAK
    };
    // The header is a byte, which a stream would print as a character; the cast makes a failure
    // name its number.
    for (const auto& c : cases)
        EXPECT_EQ(bus.deviceAt(3)->reply(Req(3, c.header, c.data), 0), c.reply) << int(c.header);
}

// Each pair holds a profile and the whole message it must give, as file:line:column with both
// counted from 1. An unknown key is marked where the key starts, a bad value where the value
// starts. In "  - {kind: coin, address: 10, colour: red}" the brace is column 5, kind column 6 and
// colour column 31. A fault of the device as a whole, such as a missing kind or a taken address,
// is marked at its opening brace.
TEST(ProfileTest, AFaultyProfileIsRefusedWithItsPlace) {
    const std::pair<const char*, std::string> cases[] = {
        {"devices:\n  - {kind: toaster, address: 5}\n",
         "p.yaml:2:12: kind 'toaster' is not one of memory, hopper, lamps, counters, button, coin, bill, "
         "keys, "
         "display"},
        {"devices:\n  - {kind: coin, address: 10, colour: red}\n",
         "p.yaml:2:31: unknown key 'colour' (kind, address, option, checksum, pin, bnv, serial, delay_ms, "
         "manufacturer, product, build, storage, coins, bills, default_path, scaling, groups, faults, "
         "byte_gap_ms, keep_address, clash)"},
        {"devices:\n  - {kind: coin, address: 10, coins: {1: EU05A}}\n",
         "p.yaml:2:42: coins IDs take 6 printable characters, not 'EU05A'"},
        {"devices:\n  - {kind: bill, address: 40, bills: {3: EU0010AB}}\n",
         "p.yaml:2:42: bills IDs take 7 printable characters, not 'EU0010AB'"},
        {"devices:\n  - {kind: bill, address: 40, coins: {1: EU005A}}\n",
         "p.yaml:2:31: bill takes bills, not coins"},
        {"devices:\n  - {kind: coin, address: 10, coins: {17: EU005A}}\n",
         "p.yaml:2:39: a channel takes 1..16, not '17'"},
        {"devices:\n  - {kind: coin, address: 10, coins: {1: {id: EU005A, path: 9}}}\n",
         "p.yaml:2:61: path takes 1..8, not '9'"},
        {"devices:\n  - {kind: bill, address: 40, scaling: [{country: eu, factor: 100}]}\n",
         "p.yaml:2:51: country takes the two capital letters of the IDs, not 'eu'"},
        {"devices:\n  - {kind: hopper, address: 3, groups: [sorter]}\n",
         "p.yaml:2:41: hopper has no group 'sorter' (storage, dates, pin, baud, address)"},
        {"devices:\n  - {kind: coin, address: 10, pin: 5, groups: [dates]}\n",
         "p.yaml:2:36: pin needs the group pin in groups"},
        {"devices:\n  - {kind: coin, address: 10, faults: [no-echo]}\n",
         "p.yaml:2:40: 'no-echo' is a fault of the line, not of one device: give it with --fault"},
        {"devices:\n  - {kind: coin, address: 10, faults: [\"nak:231@10\"]}\n",
         "p.yaml:2:40: a device's own fault takes no address: 'nak:231@10'"},
        {"devices:\n  - {kind: coin, address: 10, faults: [melt]}\n",
         "p.yaml:2:40: 'melt' is not a fault (see cctalk-vbus --help, --fault)"},
        {"devices:\n  - {kind: coin, address: 10, keep_address: true}\n",
         "p.yaml:2:45: keep_address needs a state file: state: FILE at the top of the profile"},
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
        {"bus: []\n", "p.yaml:1:1: unknown key 'bus' (devices, state)"},
        {"devices:\n  - {kind: coin, address: [10\n", "p.yaml:3:1: end of sequence flow not found"},
    };
    for (const auto& [text, expected] : cases) {
        std::string error;
        // No profile comes back at all, even when only one of several devices is at fault; the
        // text is printed so that a failure can be told apart from the other cases.
        EXPECT_EQ(ParseProfile(text, "p.yaml", error), std::nullopt) << text;
        EXPECT_EQ(error, expected);
        // Other range errors quote the value they refuse, but a PIN must not reach a message, so
        // its error gives only the range. This number is the PIN of the one case that is out of
        // range.
        EXPECT_EQ(error.find("99999999999"), std::string::npos);
    }
    std::string error;
    // A file that cannot be opened has no line or column to name, so the message gives the path
    // and the system's reason instead.
    EXPECT_EQ(ReadProfile("/nonexistent/bus.yaml", error), std::nullopt);
    EXPECT_EQ(error, "cannot read /nonexistent/bus.yaml: No such file or directory");
}

// A technician's own coin and bill tables are what the devices then say, and a left-out group goes
// unanswered while the rest of the device answers.
TEST(ProfileTest, TablesScalingAndGroupsAreWhatTheDevicesSay) {
    Bus bus;
    ASSERT_NO_FATAL_FAILURE(
        BuildFrom("devices:\n"
                  "  - kind: coin\n    address: 10\n    default_path: 3\n    groups: [sorter, pin]\n"
                  "    coins: {1: GB100A, 4: {id: GB050A, path: 2}}\n"
                  "  - kind: bill\n    address: 40\n    bills: {2: GB0500A}\n"
                  "    scaling: [{country: GB, factor: 5, decimals: 1}]\n",
                  bus));
    using test::Ack;
    using test::Req;
    using test::Text;
    // Channel 4 has its own path 2, while default_path 3 is what header 188 reports. Channels
    // missing from a table answer with dots, as many as an ID has characters: six for coins, seven
    // for bills. Scaling factor 5 with 1 decimal comes back as 5, 0, 1, the factor taking two
    // bytes with the low one first; a country without an entry gives zeros.
    const struct {
        std::uint8_t address, header;
        Bytes data, reply;
    } cases[] = {
        {10, 184, {1}, Ack(10, Text("GB100A"))},
        {10, 184, {2}, Ack(10, Text("......"))},
        {10, 184, {4}, Ack(10, Text("GB050A"))},
        {10, 209, {4}, Ack(10, {2, 0, 0, 0})},
        {10, 188, {}, Ack(10, {3})},
        {10, 196, {}, {}},  // dates left out
        {40, 157, {2}, Ack(40, Text("GB0500A"))},
        {40, 157, {1}, Ack(40, Text("......."))},
        {40, 156, Text("GB"), Ack(40, {5, 0, 1})},
        {40, 156, Text("EU"), Ack(40, {0, 0, 0})},
    };
    // An empty expected reply stands for silence, so the group left out is checked by the same
    // comparison as the answers.
    for (const auto& c : cases)
        EXPECT_EQ(bus.deviceAt(c.address)->reply(Req(c.address, c.header, c.data), 0), c.reply)
            << int(c.address) << " " << int(c.header);
}

// A device's own faults hold for it alone and follow it to another address.
TEST(ProfileTest, ADevicesOwnFaultsFollowIt) {
    Bus bus;
    ASSERT_NO_FATAL_FAILURE(BuildFrom(
        "devices:\n"
        "  - {kind: coin, address: 10, faults: [\"silent-header:254\", \"nak:231\"], byte_gap_ms: 4}\n"
        "  - {kind: bill, address: 40}\n",
        bus));
    using test::Req;
    // The first of the coin acceptor's two faults: header 254 gets no reply at all, so the route
    // is empty. The next line takes the second, which turns header 231 into a NAK.
    EXPECT_TRUE(bus.route(Req(10, 254), 0).empty());
    EXPECT_EQ(bus.answer(Req(10, 231, {255, 255}), 0), test::Rep(10, 5));
    // The bill validator on the same bus gets the header that the coin acceptor ignores. It must
    // answer, and with no gap between bytes, so neither the faults nor byte_gap_ms spread to it.
    const auto bill = bus.route(Req(40, 254), 0);
    ASSERT_EQ(bill.size(), 1u);
    EXPECT_EQ(bill[0].byteGapMs, 0);
    // Moves the coin acceptor to address 12; the acknowledgement still comes from 10. The checks
    // below mean nothing without the move, hence ASSERT.
    ASSERT_EQ(bus.answer(Req(10, 251, {12}), 0), test::Ack(10));
    // Silence alone would also fit an address with no device. The reply to header 1 below settles
    // it: the device is at 12, and its 4 ms byte gap came along.
    EXPECT_TRUE(bus.route(Req(12, 254), 0).empty());
    const auto moved = bus.route(Req(12, 1), 0);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].byteGapMs, 4);
}

// keep_address: an address the host moved a device to is where the device is after a restart of the
// bus, and a device without it starts at the profile's address as ever.
TEST(ProfileTest, KeptAddressesSurviveARestartOfTheBus) {
    testsupport::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    // Both runs use this same text, which still says address 10, so a coin acceptor found at 12
    // later can only have got there through the state file.
    const std::string text =
        "state: bus.state\n"
        "devices:\n"
        "  - {kind: coin, address: 10, keep_address: true}\n"
        "  - {kind: hopper, address: 3}\n";
    {
        // The block ends the first bus before the state file is read and the second bus is built,
        // as a restart would.
        Bus first;
        ASSERT_NO_FATAL_FAILURE(BuildFrom(text, first, folder.file("bus.yaml")));
        EXPECT_EQ(first.deviceAt(10)->reply(test::Req(10, 169), 0), test::Ack(10, {0x84}));
        ASSERT_EQ(first.answer(test::Req(10, 251, {12}), 0), test::Ack(10));
        // The hopper is moved too, but has no keep_address; it is the counterpart that must be
        // back at 3 afterwards.
        ASSERT_EQ(first.answer(test::Req(3, 251, {4}), 0), test::Ack(3));
    }
    std::ifstream state(folder.file("bus.state"));
    std::stringstream written;
    written << state.rdbuf();
    // The place counts devices in the profile from 0, so the coin acceptor is place 0. Only this
    // entry is searched for, which leaves the rest of the file free to change.
    EXPECT_NE(written.str().find("{place: 0, kind: coin, address: 12}"), std::string::npos) << written.str();
    Bus second;
    ASSERT_NO_FATAL_FAILURE(BuildFrom(text, second, folder.file("bus.yaml")));
    ASSERT_NE(second.deviceAt(12), nullptr);
    EXPECT_EQ(second.deviceAt(12)->kind(), "coin");
    ASSERT_NE(second.deviceAt(3), nullptr);
    // The hopper's move to 4 ended with the first bus.
    EXPECT_EQ(second.deviceAt(4), nullptr);

    // The unnamed stream is closed at the end of this statement, so the text is on file before
    // BuildBus reads it. Address 0 lies outside the 2..255 a device may have.
    std::ofstream(folder.file("bus.state")) << "addresses: [{place: 0, kind: coin, address: 0}]\n";
    std::string error;
    Options o;
    o.profile = ParseProfile(text, folder.file("bus.yaml"), error);
    Bus broken;
    const auto refused = BuildBus(o, broken);
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("bus.state:1:"), std::string::npos) << *refused;
}

}  // namespace
}  // namespace vbus
