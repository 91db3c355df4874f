#include <gtest/gtest.h>

#include "tests/vbus/VbusTestSupport.h"
#include "vbus/devices/DeviceKinds.h"
#include "vbus/devices/SimulatedBillValidator.h"
#include "vbus/devices/SimulatedButtonReader.h"
#include "vbus/devices/SimulatedCoinAcceptor.h"
#include "vbus/devices/SimulatedCounterBank.h"
#include "vbus/devices/SimulatedHopper.h"
#include "vbus/devices/SimulatedKeyPanel.h"
#include "vbus/devices/SimulatedLampDriver.h"
#include "vbus/devices/SimulatedLedDisplay.h"
#include "vbus/devices/SimulatedMemoryModule.h"

namespace vbus {
namespace {

using test::Ack;
using test::Rep;
using test::Req;
using test::Text;

constexpr std::uint8_t kNak = 5, kBusy = 6;

Bytes PayOut(std::uint8_t coins) {
    return {0, 0, 0, 0, 0, 0, 0, 0, coins};
}

TEST(CoreSetTest, AnswersLikeARealDevice) {
    SimulatedLampDriver lamps(5, 1);
    test::RunSteps(lamps, {
                              {"simple poll, golden bytes", 0, {5, 0, 1, 254, 252}, {1, 0, 5, 0, 250}},
                              {"address poll to everyone", 0, Req(0, 253), {5}},
                              {"address poll to its address", 0, Req(5, 253), {5}},
                              {"address clash to another address", 0, Req(6, 252), {}},
                              {"frame for another address", 0, Req(6, 254), {}},
                              {"other headers are not answered on the broadcast address", 0, Req(0, 254), {}},
                              {"bad checksum", 0, {5, 0, 1, 254, 251}, {}},
                              {"length byte promises more bytes", 0, {5, 1, 1, 254, 251}, {}},
                              {"unknown header", 0, Req(5, 100), {}},
                              {"manufacturer", 0, Req(5, 246), Ack(5, Text("VBS"))},
                              {"category", 0, Req(5, 245), Ack(5, Text("Lamp Driver"))},
                              {"serial number, low byte first", 0, Req(5, 242), Ack(5, {0x01, 0x00, 0x05})},
                              {"comms revision", 0, Req(5, 4), Ack(5, {1, 4, 2})},
                              {"factory test answers with the data", 0, Req(5, 255, {0x12, 0x34, 7}),
                               Ack(5, {0x12, 0x34, 7})},
                              {"a lamp driver is not polled for events", 0, Req(5, 249), {}},
                          });
}

TEST(CoreSetTest, EveryKindAnswersTheCoreHeaders) {
    for (const auto& kind : DeviceKinds()) {
        SCOPED_TRACE(kind);
        auto device = MakeDevice(kind, 50, 7);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->reply(Req(0, 253), 0), Bytes{50});
        for (std::uint8_t header : {255, 254, 246, 245, 244, 243, 242, 241, 192, 169, 4, 1}) {
            SCOPED_TRACE(int(header));
            const Bytes raw = device->reply(Req(50, header), 0);
            auto reply = ParseRequest(raw);
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->destination, 1);
            EXPECT_EQ(reply->source, 50);
            EXPECT_EQ(reply->header, 0);
        }
    }
    EXPECT_EQ(MakeDevice("toaster", 50, 7), nullptr);
}

TEST(CoreSetTest, AddressChangeAnswersFromTheOldAddressThenMoves) {
    SimulatedLampDriver lamps(5, 1);
    test::RunSteps(lamps, {
                              {"host address refused", 0, Req(5, 251, {1}), Rep(5, kNak)},
                              {"broadcast address refused", 0, Req(5, 251, {0}), Rep(5, kNak)},
                              {"no new address", 0, Req(5, 251), Rep(5, kNak)},
                              {"change", 0, Req(5, 251, {9}), Ack(5)},
                              {"gone from the old address", 0, Req(5, 254), {}},
                              {"found at the new one", 0, Req(9, 254), Ack(9)},
                          });
}

TEST(CoreSetTest, RandomAddressMovesSomewhereElse) {
    SimulatedLampDriver lamps(5, 1);
    EXPECT_EQ(lamps.reply(Req(5, 250), 0), Ack(5));
    const auto moved = lamps.address();
    EXPECT_NE(moved, 5);
    EXPECT_GE(moved, 2);
    EXPECT_EQ(lamps.reply(Req(moved, 254), 0), Ack(moved));
}

TEST(CoreSetTest, ResetClearsWhatThePowerUpClears) {
    SimulatedLampDriver lamps(5, 1);
    lamps.reply(Req(5, 233, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 0);
    EXPECT_EQ(lamps.reply(Req(5, 1), 0), Ack(5));
    EXPECT_EQ(lamps.outputs(), (std::array<std::uint8_t, 10>{}));
}

TEST(MemoryModuleTest, BlocksAreAddressedHighByteFirstAndStayInside) {
    SimulatedMemoryModule memory(2, 1);
    test::RunSteps(
        memory, {
                    {"availability: 64 blocks of 128 bytes", 0, Req(2, 216), Ack(2, {2, 64, 128, 64, 128})},
                    {"write 0x0102", 0, Req(2, 214, {0x01, 0x02, 1, 2, 3}), Ack(2)},
                    {"read 0x0100..0x0104", 0, Req(2, 215, {0x01, 0x00, 5}), Ack(2, {0, 0, 1, 2, 3})},
                    {"write the last two bytes", 0, Req(2, 214, {0x1F, 0xFE, 0xAA, 0xBB}), Ack(2)},
                    {"read them", 0, Req(2, 215, {0x1F, 0xFE, 2}), Ack(2, {0xAA, 0xBB})},
                    {"read past the end", 0, Req(2, 215, {0x1F, 0xFF, 2}), Rep(2, kNak)},
                    {"write past the end", 0, Req(2, 214, {0x1F, 0xFF, 1, 2}), Rep(2, kNak)},
                    {"refused write changed nothing", 0, Req(2, 215, {0x1F, 0xFF, 1}), Ack(2, {0xBB})},
                    {"empty read", 0, Req(2, 215, {0, 0, 0}), Ack(2)},
                    {"read without a length", 0, Req(2, 215, {0, 0}), Rep(2, kNak)},
                });
    memory.memory()[300] = 77;
    const Bytes raw = memory.reply(Req(2, 215, {0, 46, 255}), 0);
    auto reply = ParseRequest(raw);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->data.size(), 255u);
    EXPECT_EQ(reply->data[254], 77);
}

TEST(HopperTest, PaysOutOverTimeAndStopsOnRequest) {
    SimulatedHopper hopper(3, 1, 100.0);
    test::RunSteps(hopper, {
                               {"payout refused before enable", 0, Req(3, 167, PayOut(3)), Rep(3, kNak)},
                               {"enable", 0, Req(3, 164, {165}), Ack(3)},
                               {"payout without a count", 0, Req(3, 167, {3}), Rep(3, kNak)},
                               {"pay three", 0, Req(3, 167, PayOut(3)), Ack(3)},
                               {"nothing paid yet", 50, Req(3, 166), Ack(3, {1, 3, 0, 0})},
                               {"two paid", 250, Req(3, 166), Ack(3, {1, 1, 2, 0})},
                               {"busy while paying", 260, Req(3, 167, PayOut(1)), Rep(3, kBusy)},
                               {"all paid", 300, Req(3, 166), Ack(3, {1, 0, 3, 0})},
                               {"dispense count, low byte first", 300, Req(3, 168), Ack(3, {3, 0, 0})},
                               {"pay five", 300, Req(3, 167, PayOut(5)), Ack(3)},
                               {"stop after two: three unpaid", 520, Req(3, 172), Ack(3, {3})},
                               {"status after the stop", 1000, Req(3, 166), Ack(3, {2, 0, 2, 3})},
                               {"a stopped hopper is disabled", 1000, Req(3, 167, PayOut(1)), Rep(3, kNak)},
                               {"count after both", 1000, Req(3, 168), Ack(3, {5, 0, 0})},
                               {"level sensors fitted, not tripped", 1000, Req(3, 217), Ack(3, {0x30})},
                               {"polling priority", 1000, Req(3, 249), Ack(3, {2, 20})},
                               {"any other enable byte disables", 1000, Req(3, 164, {0}), Ack(3)},
                               {"so payout is refused", 1000, Req(3, 167, PayOut(1)), Rep(3, kNak)},
                           });
}

TEST(CoinAcceptorTest, CreditsComeInOnEnabledChannels) {
    SimulatedCoinAcceptor coins(10, 1, 1000.0);
    const Bytes none(11, 0);
    test::RunSteps(
        coins,
        {
            {"nothing yet", 500, Req(10, 229), Ack(10, none)},
            {"two coins, newest first", 2000, Req(10, 229), Ack(10, {2, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0})},
            {"enable channel 5 only", 2000, Req(10, 231, {0x10, 0x00}), Ack(10)},
            {"masks read back", 2000, Req(10, 230), Ack(10, {0x10, 0x00})},
            {"only channel 5 since", 4000, Req(10, 229), Ack(10, {4, 5, 0, 5, 0, 2, 0, 1, 0, 0, 0})},
            {"master inhibit", 4000, Req(10, 228, {0}), Ack(10)},
            {"master read back", 4000, Req(10, 227), Ack(10, {0})},
            {"no credits while inhibited", 9000, Req(10, 229), Ack(10, {4, 5, 0, 5, 0, 2, 0, 1, 0, 0, 0})},
            {"reset clears the events", 9000, Req(10, 1), Ack(10)},
            {"counter back to 0", 9000, Req(10, 229), Ack(10, none)},
        });
}

TEST(CoinAcceptorTest, SettingsAndIdentification) {
    SimulatedCoinAcceptor coins(10, 1, 0);
    test::RunSteps(coins, {
                              {"coin id", 0, Req(10, 184, {1}), Ack(10, Text("EU005A"))},
                              {"unused channel", 0, Req(10, 184, {9}), Ack(10, Text("......"))},
                              {"no channel 0", 0, Req(10, 184, {0}), Rep(10, kNak)},
                              {"sorter override", 0, Req(10, 222, {5}), Ack(10)},
                              {"sorter override read back", 0, Req(10, 221), Ack(10, {5})},
                              {"initial PIN", 0, Req(10, 218, {0, 0, 0, 0}), Ack(10)},
                              {"new PIN", 0, Req(10, 219, {0x78, 0x56, 0x34, 0x12}), Ack(10)},
                              {"old PIN: still an ACK", 0, Req(10, 218, {0, 0, 0, 0}), Ack(10)},
                              {"but the inhibits stay locked", 0, Req(10, 231, {1, 0}), {}},
                              {"new PIN, low byte first", 0, Req(10, 218, {0x78, 0x56, 0x34, 0x12}), Ack(10)},
                              {"status", 0, Req(10, 248), Ack(10, {0})},
                              {"solenoids", 0, Req(10, 240, {1}), Ack(10)},
                              {"opto states", 0, Req(10, 236), Ack(10, {0})},
                              {"polling priority", 0, Req(10, 249), Ack(10, {2, 20})},
                              {"the bill header is not a coin acceptor's", 0, Req(10, 159), {}},
                          });
}

TEST(CoinAcceptorTest, EventCounterSkipsZeroWhenItWraps) {
    SimulatedCoinAcceptor coins(10, 1, 1.0);
    const Bytes raw = coins.reply(Req(10, 229), 256.0);
    auto reply = ParseRequest(raw);  // 256 credits
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data[0], 1);
}

// Devices catch up on the time since their last request in one step, however many intervals have
// passed: polled once at the end they say exactly what they say when polled all along, and a tiny
// interval after a long silence costs no more than any other request.
TEST(CatchUpTest, OnePollAfterALongTimeMatchesPollingAllAlong) {
    SimulatedCoinAcceptor often(10, 1, 1.0), once(10, 1, 1.0);
    SimulatedKeyPanel keysOften(71, 1, 1.0, 0.5, {9, 10, 137, 11, 138}),
        keysOnce(71, 1, 1.0, 0.5, {9, 10, 137, 11, 138});
    // Every other channel only, so that where the round of channels stands matters too.
    for (SimulatedCoinAcceptor* c : {&often, &once}) c->reply(Req(10, 231, {0xAA, 0x55}), 0);
    for (double t = 0; t < 5000; t += 2.0) {
        often.reply(Req(10, 229), t);
        keysOften.reply(Req(71, 191), t);
    }
    EXPECT_EQ(once.reply(Req(10, 229), 5000.5), often.reply(Req(10, 229), 5000.5));
    // A reset drops the events waiting, so what follows shows whether the script kept its place.
    keysOften.reply(Req(71, 1), 5000.5);
    keysOnce.reply(Req(71, 1), 5000.5);
    EXPECT_EQ(keysOnce.reply(Req(71, 191), 5007.5), keysOften.reply(Req(71, 191), 5007.5));

    // Intervals far below anything the clock can add, after a long silence: the reply still comes.
    DeviceSettings tiny;
    tiny.coinCreditMs = tiny.billCreditMs = tiny.keyIntervalMs = tiny.hopperCoinMs = 1e-300;
    for (const auto& [kind, address] : DefaultDevices()) {
        auto device = MakeDevice(kind, address, 1, tiny);
        const std::uint8_t header = kind == "coin" ? 229 : kind == "bill" ? 159 : kind == "keys" ? 191 : 254;
        EXPECT_FALSE(device->reply(Req(address, header), 1e12).empty()) << kind;
        EXPECT_FALSE(device->reply(Req(address, header), 2e12).empty()) << kind;
    }
}

TEST(BillValidatorTest, BillsComeInOverTime) {
    SimulatedBillValidator bills(40, 1, 1000.0);
    test::RunSteps(bills, {
                              {"one bill, held in escrow", 1000, Req(40, 159),
                               Ack(40, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0})},
                              {"inhibit every channel", 1000, Req(40, 231, {0, 0}), Ack(40)},
                              {"none since", 5000, Req(40, 159), Ack(40, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0})},
                              {"the coin header is not a bill validator's", 5000, Req(40, 229), {}},
                          });
}

TEST(LampDriverTest, LatchesTenBytes) {
    SimulatedLampDriver lamps(5, 1);
    test::RunSteps(lamps,
                   {
                       {"ten bytes", 0, Req(5, 233, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), Ack(5)},
                       {"nine bytes refused", 0, Req(5, 233, {0, 0, 0, 0, 0, 0, 0, 0, 0}), Rep(5, kNak)},
                       {"test output lines", 0, Req(5, 238, {0xFF}), Ack(5)},
                       {"input lines", 0, Req(5, 237), Ack(5, {0, 0})},
                   });
    EXPECT_EQ(lamps.outputs(), (std::array<std::uint8_t, 10>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    lamps.setInputs(3, 4);
    EXPECT_EQ(lamps.reply(Req(5, 237), 0), Ack(5, {3, 4}));
}

TEST(CounterBankTest, AddsIncrementsAndReportsFourCountersLowByteFirst) {
    SimulatedCounterBank counters(6, 1);
    test::RunSteps(counters,
                   {
                       {"increments", 0, Req(6, 30, {5, 10, 15, 0, 0, 0, 0, 9}), Ack(6)},
                       {"again, with carries", 0, Req(6, 30, {255, 10, 15, 0, 0, 0, 0, 9}), Ack(6)},
                       {"seven bytes refused", 0, Req(6, 30, {1, 1, 1, 1, 1, 1, 1}), Rep(6, kNak)},
                       {"read", 0, Req(6, 31), Ack(6, {4, 1, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0})},
                   });
    EXPECT_EQ(counters.counters()[7], 18u);
}

TEST(ButtonReaderTest, KeyIdCarriesFamilyCodeAndValidCrc) {
    // The worked example of the 1-wire CRC: ROM 02 1C B8 01 00 00 00 has CRC A2.
    const std::uint8_t rom[] = {0x02, 0x1C, 0xB8, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(OneWireCrc(rom, 7), 0xA2);

    SimulatedButtonReader reader(7, 1);
    const Bytes raw = reader.reply(Req(7, 20), 0);
    auto reply = ParseRequest(raw);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->data.size(), 8u);
    EXPECT_EQ(reply->data[0], 0x01);
    EXPECT_EQ(OneWireCrc(reply->data.data(), 8), 0);  // a CRC over bytes and their CRC is 0
}

TEST(KeyPanelTest, ScriptedEventsArriveOverTimeAndAreReadOnce) {
    SimulatedKeyPanel keys(71, 1, 100.0, 30.0, {9, 137, 10, 138});
    test::RunSteps(keys, {
                             {"nothing yet", 50, Req(71, 191), Ack(71)},
                             {"first press and release", 250, Req(71, 191), Ack(71, {9, 137})},
                             {"read once", 250, Req(71, 191), Ack(71)},
                             {"the next two", 450, Req(71, 191), Ack(71, {10, 138})},
                             {"the script starts again", 550, Req(71, 191), Ack(71, {9})},
                         });
}

TEST(KeyPanelTest, RandomKeysAreReleasedBeforeTheNextPress) {
    SimulatedKeyPanel keys(71, 3, 100.0, 30.0, {});
    const Bytes raw = keys.reply(Req(71, 191), 1050.0);
    auto reply = ParseRequest(raw);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->data.size(), 20u);
    for (std::size_t i = 0; i < 20; i += 2) {
        EXPECT_GE(reply->data[i], 9);
        EXPECT_LE(reply->data[i], 16);
        EXPECT_EQ(reply->data[i + 1], reply->data[i] + 128);
    }
}

TEST(KeyPanelTest, AnUnreadPanelKeepsTheNewestEvents) {
    SimulatedKeyPanel keys(71, 1, 10.0, 3.0, {9, 137, 10, 138});
    const Bytes raw = keys.reply(Req(71, 191), 10000.0);
    auto reply = ParseRequest(raw);  // 1000 events
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->data.size(), SimulatedKeyPanel::kMaxPending);
    EXPECT_EQ(reply->data.back(), 138);  // event 1000 is the fourth of its round
}

TEST(LedDisplayTest, TakesPicturesOfEachDisplayTypeOnly) {
    SimulatedLedDisplay display(100, 1);
    for (std::size_t n : {16u, 10u, 2u}) {
        Bytes picture(n, 0x81);
        EXPECT_EQ(display.reply(Req(100, 233, picture), 0), Ack(100)) << n;
        EXPECT_EQ(display.picture(), picture);
    }
    EXPECT_EQ(display.reply(Req(100, 233, {1, 2, 3}), 0), Rep(100, kNak));
    EXPECT_EQ(display.pictureText(), "81 81");
}

}  // namespace
}  // namespace vbus
