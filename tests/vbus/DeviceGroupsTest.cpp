// What a profile sets on a simulated device from outside: which optional groups it answers, its
// coin and bill tables, and the accept limit a host sets on a coin acceptor.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/vbus/VbusTestSupport.h"
#include "vbus/devices/DeviceKinds.h"
#include "vbus/devices/SimulatedBillValidator.h"
#include "vbus/devices/SimulatedCoinAcceptor.h"

namespace vbus {
namespace {

using test::Req;
using test::Text;

// The reply's data, or 0xEE alone when nothing came back.
Bytes DataOf(DeviceModel& device, std::uint8_t header, Bytes data = {}, double atMs = 0) {
    const Bytes raw = device.reply(Req(device.address(), header, data), atMs);
    const auto reply = ParseRequest(raw);
    return reply ? Bytes(reply->data.begin(), reply->data.end()) : Bytes{0xEE};
}

// Whether the device ACKs with no data.
bool Acks(DeviceModel& device, std::uint8_t header, Bytes data = {}, double atMs = 0) {
    return device.reply(Req(device.address(), header, data), atMs) == test::Ack(device.address());
}

// No coins or bills by themselves.
DeviceSettings Quiet() {
    DeviceSettings s;
    s.coinCreditMs = 0;
    s.billCreditMs = 0;
    return s;
}

bool Has(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Whether a fresh device of the kind answers the header at all (an ACK or a NAK) with its groups
// limited to `answered`, or all of them when nullopt. A fresh device each time, so no header's
// effect (a moved address, a PIN) hides another's reply.
bool Replies(const std::string& kind, cctalk::Header header,
             const std::optional<std::vector<std::string>>& answered = std::nullopt) {
    const auto& row = *std::find_if(DeviceKindTable().begin(), DeviceKindTable().end(),
                                    [&](const DeviceKind& k) { return k.name == kind; });
    auto device = MakeDevice(kind, row.defaultAddress, 1, Quiet());
    if (answered && !device->setAnswered(*answered)) ADD_FAILURE() << kind << ": groups refused";
    return !device->reply(Req(row.defaultAddress, cctalk::ToByte(header)), 0).empty();
}

// Every kind's groups are just the ones whose headers it answers; a group left out falls silent
// whole, and the device's other groups still answer.
TEST(DeviceGroupsTest, ALeftOutGroupIsSilentAndTheOthersStillAnswer) {
    for (const auto& kind : DeviceKinds()) {
        const auto& groups = KindGroups(kind);
        for (const auto& group : OptionalGroups()) {
            SCOPED_TRACE(kind + " " + group.name);
            const bool has = Has(groups, group.name);
            std::vector<std::string> others;
            for (const auto& g : groups)
                if (g != group.name) others.push_back(g);
            for (const auto header : group.headers) {
                SCOPED_TRACE(int(cctalk::ToByte(header)));
                EXPECT_EQ(Replies(kind, header), has) << "answered by default only by a kind with the group";
                if (has) {
                    EXPECT_FALSE(Replies(kind, header, others));
                }
            }
            if (!has) continue;
            for (const auto& other : OptionalGroups()) {
                if (other.name == group.name || !Has(groups, other.name)) continue;
                for (const auto header : other.headers)
                    EXPECT_TRUE(Replies(kind, header, others))
                        << other.name << " " << int(cctalk::ToByte(header));
            }
        }
    }
}

TEST(DeviceGroupsTest, SetAnsweredRefusesANameNotOfTheKindAndChangesNothing) {
    auto hopper = MakeDevice("hopper", 3, 1, Quiet());
    EXPECT_TRUE(hopper->answers("pin"));
    EXPECT_FALSE(hopper->answers("sorter"));  // not one of the hopper's groups
    EXPECT_FALSE(hopper->setAnswered({"storage", "sorter"}));
    EXPECT_FALSE(hopper->setAnswered({"bogus"}));
    EXPECT_TRUE(hopper->answers("storage"));
    EXPECT_TRUE(hopper->answers("pin"));
    EXPECT_EQ(DataOf(*hopper, 216).size(), 5u);

    ASSERT_TRUE(hopper->setAnswered({"storage"}));
    EXPECT_FALSE(hopper->answers("pin"));
    EXPECT_EQ(DataOf(*hopper, 218, {1, 0, 0, 0}), Bytes{0xEE});
    // Left out, address random moves nothing, even sent to everyone.
    EXPECT_TRUE(hopper->reply(Req(0, 250), 0).empty());
    EXPECT_EQ(hopper->address(), 3);
    // Every group back again.
    ASSERT_TRUE(hopper->setAnswered(hopper->groups()));
    EXPECT_TRUE(hopper->answers("pin"));
    EXPECT_TRUE(Acks(*hopper, 218, {1, 0, 0, 0}));
}

TEST(DeviceGroupsTest, CoinAndBillTablesSetFromOutsideReadBack) {
    SimulatedCoinAcceptor coins(10, 1, 0);
    EXPECT_EQ(coins.idLength(), 6u);
    const Bytes checksum = DataOf(coins, 197);
    EXPECT_FALSE(coins.setChannel(3, "GB20A"));    // one letter short
    EXPECT_FALSE(coins.setChannel(3, "GB0020A"));  // a bill's length
    EXPECT_FALSE(coins.setChannel(0, "GB020A"));
    EXPECT_FALSE(coins.setChannel(17, "GB020A"));
    EXPECT_EQ(DataOf(coins, 197), checksum);  // nothing refused moved it
    EXPECT_EQ(DataOf(coins, 184, {3}), Text("EU020A"));
    ASSERT_TRUE(coins.setChannel(12, "GB020A"));
    EXPECT_EQ(DataOf(coins, 184, {12}), Text("GB020A"));
    EXPECT_NE(DataOf(coins, 197), checksum);
    ASSERT_TRUE(coins.setChannel(1, ""));
    ASSERT_TRUE(coins.setChannel(2, "......"));
    EXPECT_EQ(DataOf(coins, 184, {1}), Text("......"));
    EXPECT_FALSE(coins.programmed(1));
    EXPECT_FALSE(coins.programmed(2));

    EXPECT_FALSE(coins.setSorterPath(2, 9));
    EXPECT_FALSE(coins.setSorterPath(0, 1));
    EXPECT_FALSE(coins.setSorterPath(17, 1));
    EXPECT_FALSE(coins.setDefaultPath(0));
    EXPECT_FALSE(coins.setDefaultPath(9));
    ASSERT_TRUE(coins.setSorterPath(12, 5));
    ASSERT_TRUE(coins.setDefaultPath(4));
    EXPECT_EQ(DataOf(coins, 209, {12}), (Bytes{5, 0, 0, 0}));
    EXPECT_EQ(DataOf(coins, 188), Bytes{4});
    ASSERT_TRUE(coins.setSorterPath(12, 0));
    EXPECT_EQ(DataOf(coins, 209, {12}), (Bytes{0, 0, 0, 0}));

    SimulatedBillValidator bills(40, 1, 0);
    EXPECT_EQ(bills.idLength(), 7u);
    EXPECT_FALSE(bills.setChannel(5, "GB010A"));
    ASSERT_TRUE(bills.setChannel(5, "GB0010A"));
    ASSERT_TRUE(bills.setChannel(6, "US0001A"));
    EXPECT_EQ(DataOf(bills, 157, {5}), Text("GB0010A"));
    // The default table: the euro alone, in cents.
    EXPECT_EQ(DataOf(bills, 156, {'E', 'U'}), (Bytes{100, 0, 2}));
    EXPECT_EQ(DataOf(bills, 156, {'G', 'B'}), (Bytes{0, 0, 0}));
    const Bytes before = DataOf(bills, 197);
    bills.setScaling({{"GB", 1000, 3}, {"EU", 5, 1}});
    EXPECT_NE(DataOf(bills, 197), before);
    EXPECT_EQ(DataOf(bills, 156, {'G', 'B'}), (Bytes{0xE8, 0x03, 3}));  // factor low byte first
    EXPECT_EQ(DataOf(bills, 156, {'E', 'U'}), (Bytes{5, 0, 1}));
    EXPECT_EQ(DataOf(bills, 156, {'U', 'S'}), (Bytes{0, 0, 0}));  // it has bills, but no scaling
    EXPECT_EQ(DataOf(bills, 145, {'G', 'B'}), Text("GB01"));
    EXPECT_EQ(DataOf(bills, 145, {'U', 'S'}), Text("Unknown"));
    EXPECT_EQ(DataOf(bills, 145), Text("GB01"));
}

// Counter, then up to five events newest first, padded with zeros.
Bytes Events(std::uint8_t counter, std::vector<std::pair<std::uint8_t, std::uint8_t>> events) {
    Bytes data{counter};
    for (const auto& [a, b] : events) data.insert(data.end(), {a, b});
    data.resize(11, 0);
    return data;
}

constexpr std::uint8_t kInhibited = 2;

TEST(DeviceGroupsTest, AcceptLimitInhibitsUntilTheNextLimitOrAReset) {
    SimulatedCoinAcceptor coins(10, 1, 0);
    EXPECT_EQ(coins.reply(Req(10, 135), 0), test::Rep(10, 5));  // NAK: no number of coins
    ASSERT_TRUE(Acks(coins, 135, {2}));
    coins.insertCoin(1, std::nullopt, 0);
    coins.insertCoin(2, std::nullopt, 0);
    coins.insertCoin(3, std::nullopt, 0);
    EXPECT_EQ(DataOf(coins, 229), Events(3, {{0, kInhibited}, {2, 0}, {1, 0}}));
    EXPECT_EQ(DataOf(coins, 230), (Bytes{0xFF, 0xFF}));  // the inhibit mask is left as it was
    EXPECT_EQ(DataOf(coins, 225), (Bytes{2, 0, 0}));
    EXPECT_EQ(DataOf(coins, 194), (Bytes{1, 0, 0}));

    ASSERT_TRUE(Acks(coins, 135, {0}));  // off
    coins.insertCoin(4, std::nullopt, 0);
    ASSERT_TRUE(Acks(coins, 135, {1}));  // a new limit counts from itself
    coins.insertCoin(5, std::nullopt, 0);
    coins.insertCoin(6, std::nullopt, 0);
    EXPECT_EQ(DataOf(coins, 229), Events(6, {{0, kInhibited}, {5, 0}, {4, 0}, {0, kInhibited}, {2, 0}}));

    ASSERT_TRUE(Acks(coins, 1));  // reset clears the limit
    coins.insertCoin(7, std::nullopt, 0);
    coins.insertCoin(8, std::nullopt, 0);
    EXPECT_EQ(DataOf(coins, 229), Events(2, {{8, 0}, {7, 0}}));
    EXPECT_EQ(DataOf(coins, 194), (Bytes{2, 0, 0}));
}

// Coins on the timer meet the limit too, however many came while nobody asked.
TEST(DeviceGroupsTest, AcceptLimitTurnsTimerCoinsAway) {
    SimulatedCoinAcceptor coins(10, 1, 100);
    ASSERT_TRUE(Acks(coins, 135, {2}));
    EXPECT_EQ(
        DataOf(coins, 229, {}, 1050),
        Events(10, {{0, kInhibited}, {0, kInhibited}, {0, kInhibited}, {0, kInhibited}, {0, kInhibited}}));
    EXPECT_EQ(DataOf(coins, 226, {}, 1050), (Bytes{10, 0, 0}));
    EXPECT_EQ(DataOf(coins, 225, {}, 1050), (Bytes{2, 0, 0}));
    EXPECT_EQ(DataOf(coins, 194, {}, 1050), (Bytes{8, 0, 0}));
}

}  // namespace
}  // namespace vbus
