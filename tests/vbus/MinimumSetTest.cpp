// Each payment kind answers the minimum set the public standard asks of it and the optional groups
// it offers, in the documented layouts; the counters, teach mode and the ROM checksum follow what
// really happens to the device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vbus/VbusTestSupport.h"
#include "vbus/devices/DeviceKinds.h"
#include "vbus/devices/SimulatedBillValidator.h"
#include "vbus/devices/SimulatedCoinAcceptor.h"

namespace vbus {
namespace {

using test::Req;

// No coins or bills by themselves: every count below comes from the test.
DeviceSettings Quiet() {
    DeviceSettings s;
    s.coinCreditMs = 0;
    s.billCreditMs = 0;
    return s;
}

struct Expected {
    std::uint8_t header;
    Bytes data;
    std::size_t length;  // of the reply's data
    Bytes first;         // the reply's first data bytes
};

// The reply's data when it is an ACK from the device to the host, else a trace of what came.
::testing::AssertionResult AnswersWith(DeviceModel& device, const Expected& e) {
    const Bytes raw = device.reply(Req(device.address(), e.header, e.data), 0);
    const auto reply = ParseRequest(raw);
    if (!reply) return ::testing::AssertionFailure() << "header " << int(e.header) << ": no reply";
    if (reply->header != 0 || reply->destination != 1)
        return ::testing::AssertionFailure()
               << "header " << int(e.header) << ": reply header " << int(reply->header);
    const Bytes data(reply->data.begin(), reply->data.end());
    if (data.size() != e.length)
        return ::testing::AssertionFailure()
               << "header " << int(e.header) << ": " << data.size() << " bytes, not " << e.length;
    if (!std::equal(e.first.begin(), e.first.end(), data.begin()))
        return ::testing::AssertionFailure() << "header " << int(e.header) << ": first bytes differ";
    return ::testing::AssertionSuccess();
}

TEST(MinimumSetTest, EachKindAnswersItsMinimumSetAndGroups) {
    // Shared by every payment kind: identity, comms revision, data storage, ROM checksum, dates.
    const std::vector<Expected> common = {
        {254, {}, 0, {}},
        {246, {}, 3, test::Text("VBS")},
        {242, {}, 3, {}},
        {241, {}, 5, {'1', '.'}},
        {192, {}, 4, {'V', 'B'}},
        {4, {}, 3, {1, 4}},
        {216, {}, 5, {2, 4, 16, 4, 16}},
        {215, {0}, 16, {0, 0}},
        {214, Bytes(17, 0), 0, {}},
        {197, {}, 4, {}},
        {196, {}, 2, {0x6F, 0x08}},  // 2024-03-15 after base year 2020
        {195, {}, 2, {}},
        {170, {}, 4, test::Text("2020")},
        {169, {}, 1, {0x42}},  // kept in RAM, changeable over the bus until power-down
        {1, {}, 0, {}},
    };
    const struct {
        const char* kind;
        std::uint8_t address;
        std::vector<Expected> own;
    } kinds[] = {
        {"coin",
         10,
         {{245, {}, 13, test::Text("Coin Acceptor")},
          {244, {}, 8, {}},
          {232, {}, 1, {0}},
          {231, {0xFF, 0xFF}, 0, {}},
          {230, {}, 2, {0xFF, 0xFF}},
          {229, {}, 11, {0}},
          {228, {1}, 0, {}},
          {227, {}, 1, {1}},
          {184, {1}, 6, test::Text("EU005A")},
          // sorter
          {222, {0}, 0, {}},
          {221, {}, 1, {0}},
          {210, {1, 2}, 0, {}},
          {209, {1}, 4, {2}},
          {189, {3}, 0, {}},
          {188, {}, 1, {3}},
          // auditing, each 3 bytes
          {226, {}, 3, {0, 0, 0}},
          {225, {}, 3, {}},
          {194, {}, 3, {}},
          {193, {}, 3, {}},
          // coin position of credit code 5, option flags, teach mode, modify coin id
          {212, {5}, 2, {0x10, 0x00}},
          {213, {}, 1, {0}},
          {202, {9}, 0, {}},
          {201, {0}, 2, {0, 254}},
          {185, {9, 'G', 'B', '0', '2', '0', 'A'}, 0, {}},
          {184, {9}, 6, test::Text("GB020A")}}},
        {"hopper",
         3,
         {{245, {}, 6, test::Text("Payout")},
          {217, {}, 1, {0x30}},
          {172, {}, 1, {}},
          {171, {}, 6, {}},
          {168, {}, 3, {}},
          {166, {}, 4, {}},
          {164, {165}, 0, {}},
          {163, {}, 2, {}},
          // parameters, and the unencrypted form of the dispense cipher
          {247, {}, 4, {10}},
          {165, {1, 2, 3, 4}, 0, {}},
          {247, {}, 4, {1, 2, 3, 4}},
          {160, {}, 8, Bytes(8, 0)},
          {161, Bytes(8, 0x5A), 0, {}},
          {167, {1, 2, 3, 4, 5, 6, 7, 8, 2}, 0, {}}}},
        {"bill",
         40,
         {{245, {}, 14, test::Text("Bill Validator")},
          {247, {}, 2, {16, 1}},
          {232, {}, 1, {0}},
          {231, {0xFF, 0xFF}, 0, {}},
          {230, {}, 2, {}},
          {228, {1}, 0, {}},
          {227, {}, 1, {1}},
          {213, {}, 1, {0x03}},
          {159, {}, 11, {0}},
          {157, {1}, 7, test::Text("EU0005A")},
          {156, {'E', 'U'}, 3, {100, 0, 2}},
          {156, {'G', 'B'}, 3, {0, 0, 0}},
          {155, {'E', 'U'}, 2, {0x0F, 0}},
          {154, {1}, 1, {254}},
          {153, {3}, 0, {}},
          {152, {}, 1, {3}},
          {145, {}, 4, test::Text("EU01")},
          {145, {'G', 'B'}, 7, test::Text("Unknown")},
          {141, {}, 1, {0}},
          {226, {}, 3, {}},
          {225, {}, 3, {}},
          {194, {}, 3, {}},
          {193, {}, 3, {}}}},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        auto device = MakeDevice(k.kind, k.address, 1, Quiet());
        ASSERT_NE(device, nullptr);
        for (const auto& e : k.own) EXPECT_TRUE(AnswersWith(*device, e));
        for (const auto& e : common) EXPECT_TRUE(AnswersWith(*device, e));
    }
}

// A short form of the reply data, for the behaviour tests below.
Bytes DataOf(DeviceModel& device, std::uint8_t header, Bytes data = {}, double atMs = 0) {
    const Bytes raw = device.reply(Req(device.address(), header, data), atMs);
    const auto reply = ParseRequest(raw);
    return reply ? Bytes(reply->data.begin(), reply->data.end()) : Bytes{0xEE};
}

TEST(MinimumSetTest, AuditCountersFollowTheCoinsAndBillsThatCame) {
    SimulatedCoinAcceptor coins(10, 1, 0);
    coins.reply(Req(10, 231, {0x0F, 0x00}), 0);  // channels 1-4 open
    coins.insertCoin(1, std::nullopt, 0);
    coins.insertCoin(2, std::nullopt, 0);
    coins.insertCoin(6, std::nullopt, 0);  // inhibited: rejected
    coins.reportError(1, 0);               // reject coin
    coins.reportError(20, 0);              // coin on a string
    coins.reportError(254, 0);             // flight deck open: no coin at all
    EXPECT_EQ(DataOf(coins, 226), (Bytes{5, 0, 0}));
    EXPECT_EQ(DataOf(coins, 225), (Bytes{2, 0, 0}));
    EXPECT_EQ(DataOf(coins, 194), (Bytes{2, 0, 0}));
    EXPECT_EQ(DataOf(coins, 193), (Bytes{1, 0, 0}));

    SimulatedBillValidator bills(40, 1, 0, 0);
    ASSERT_EQ(bills.insertBill(1, 0), std::nullopt);
    bills.reply(Req(40, 154, {1}), 0);  // stacked from escrow
    ASSERT_EQ(bills.insertBill(2, 0), std::nullopt);
    bills.reply(Req(40, 154, {0}), 0);  // returned: neither accepted nor rejected
    bills.reply(Req(40, 231, {0x01, 0x00}), 0);
    ASSERT_EQ(bills.insertBill(3, 0), std::nullopt);  // inhibited
    bills.reportEvent(9, 0);                          // bill tamper
    EXPECT_EQ(DataOf(bills, 226), (Bytes{3, 0, 0}));
    EXPECT_EQ(DataOf(bills, 225), (Bytes{1, 0, 0}));
    EXPECT_EQ(DataOf(bills, 194), (Bytes{1, 0, 0}));
    EXPECT_EQ(DataOf(bills, 193), (Bytes{1, 0, 0}));
}

// Teaching a channel is busy until the samples are in (or its time is up), then the channel has a
// programmed ID, and the device's data changed with it, so its ROM checksum moved.
TEST(MinimumSetTest, TeachModeProgramsTheChannelAndMovesTheRomChecksum) {
    SimulatedCoinAcceptor coins(10, 1, 0);
    const Bytes checksum = DataOf(coins, 197);
    EXPECT_EQ(DataOf(coins, 197), checksum);  // fixed while nothing changes
    EXPECT_EQ(DataOf(coins, 184, {12}), test::Text("......"));
    EXPECT_FALSE(coins.teachCoin(0));  // not teaching yet
    ASSERT_EQ(DataOf(coins, 202, {12}, 0), Bytes{});
    for (int i = 1; i < SimulatedCoinAcceptor::kTeachCoins; ++i) {
        EXPECT_TRUE(coins.teachCoin(10));
        EXPECT_EQ(DataOf(coins, 201, {0}, 10), (Bytes{static_cast<std::uint8_t>(i), 254}));
    }
    EXPECT_EQ(DataOf(coins, 197), checksum);
    EXPECT_TRUE(coins.teachCoin(20));
    EXPECT_EQ(DataOf(coins, 201, {0}, 20), (Bytes{3, 255}));
    EXPECT_EQ(DataOf(coins, 184, {12}), test::Text("TC12AA"));
    EXPECT_NE(DataOf(coins, 197), checksum);
    EXPECT_FALSE(coins.teachCoin(30));

    // Left alone, teaching ends by itself; an abort before that says so.
    ASSERT_EQ(DataOf(coins, 202, {13}, 100), Bytes{});
    EXPECT_EQ(DataOf(coins, 201, {0}, 100 + SimulatedCoinAcceptor::kTeachMs), (Bytes{3, 255}));
    ASSERT_EQ(DataOf(coins, 202, {14}, 10000), Bytes{});
    EXPECT_EQ(DataOf(coins, 201, {1}, 10001), (Bytes{0, 252}));
    EXPECT_EQ(DataOf(coins, 184, {14}), test::Text("......"));

    // A coin ID of the wrong length or for no channel is refused.
    EXPECT_EQ(coins.reply(Req(10, 185, {1, 'E', 'U'}), 0), test::Rep(10, 5));
    EXPECT_EQ(coins.reply(Req(10, 185, {17, 'G', 'B', '0', '2', '0', 'A'}), 0), test::Rep(10, 5));
}

// Host data is kept in blocks of the declared size and survives a reset in permanent memory.
TEST(MinimumSetTest, DataBlocksAreWrittenReadBackAndKeptOverAReset) {
    auto hopper = MakeDevice("hopper", 3, 1, Quiet());
    Bytes block(16);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(0xA0 + i);
    Bytes write{3};
    write.insert(write.end(), block.begin(), block.end());
    EXPECT_EQ(DataOf(*hopper, 214, write), Bytes{});
    EXPECT_EQ(DataOf(*hopper, 215, {3}), block);
    hopper->reply(Req(3, 1), 0);
    hopper->powerUp(0);
    EXPECT_EQ(DataOf(*hopper, 215, {3}), block);
    // Out of range, or a block of the wrong size: NAK.
    EXPECT_EQ(hopper->reply(Req(3, 215, {4}), 0), test::Rep(3, 5));
    EXPECT_EQ(hopper->reply(Req(3, 214, {0, 1, 2}), 0), test::Rep(3, 5));
}

}  // namespace
}  // namespace vbus
