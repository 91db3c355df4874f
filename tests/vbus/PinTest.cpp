// A device with a PIN: its protected commands go unanswered until the PIN is entered.
#include <gtest/gtest.h>

#include "tests/vbus/VbusTestSupport.h"
#include "vbus/Bus.h"
#include "vbus/LineEngine.h"
#include "vbus/Options.h"

namespace vbus {
namespace {

using test::Ack;
using test::Req;

const Bytes kPin{0x78, 0x56, 0x34, 0x12};  // 305419896, low byte first

TEST(PinTest, ProtectedCommandsWaitForThePinUntilItIsTurnedOff) {
    Options o;
    ASSERT_EQ(ParseOptions({"--only", "--device", "coin:11:pin=305419896", "--device", "hopper:3"}, o),
              std::nullopt);
    Bus bus;
    ASSERT_EQ(BuildBus(o, bus), std::nullopt);
    DeviceModel& coins = *bus.deviceAt(11);
    EXPECT_TRUE(coins.locked());

    EXPECT_EQ(bus.answer(Req(11, 231, {1, 0}), 0), Bytes{});  // protected: silence
    EXPECT_EQ(bus.answer(Req(11, 251, {12}), 0), Bytes{});
    EXPECT_EQ(bus.answer(Req(11, 230), 0), Ack(11, {0xFF, 0xFF}));  // reading is free
    // A wrong PIN is acknowledged too, only later, and leaves the device locked.
    const auto wrong = bus.route(Req(11, 218, {1, 2, 3, 4}), 0);
    ASSERT_EQ(wrong.size(), 1u);
    EXPECT_EQ(wrong[0].bytes, Ack(11));
    EXPECT_EQ(wrong[0].delayMs, coins.responseDelayMs() + DeviceModel::kWrongPinDelayMs);
    EXPECT_EQ(bus.answer(Req(11, 231, {1, 0}), 0), Bytes{});

    const auto right = bus.route(Req(11, 218, kPin), 0);
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(right[0].delayMs, coins.responseDelayMs());
    EXPECT_EQ(bus.answer(Req(11, 231, {1, 0}), 0), Ack(11));
    // A reset asks for the PIN again.
    EXPECT_EQ(bus.answer(Req(11, 1), 0), Ack(11));
    EXPECT_EQ(bus.answer(Req(11, 228, {0}), 0), Bytes{});
    // Changing the PIN needs the PIN; a new PIN of zero turns protection off for good.
    EXPECT_EQ(bus.answer(Req(11, 219, {0, 0, 0, 0}), 0), Bytes{});
    bus.answer(Req(11, 218, kPin), 0);
    EXPECT_EQ(bus.answer(Req(11, 219, {0, 0, 0, 0}), 0), Ack(11));
    EXPECT_EQ(bus.answer(Req(11, 1), 0), Ack(11));
    EXPECT_FALSE(coins.locked());
    EXPECT_EQ(bus.answer(Req(11, 228, {1}), 0), Ack(11));

    // A hopper given a PIN over the bus pays out only once it is entered.
    EXPECT_EQ(bus.answer(Req(3, 164, {165}), 0), Ack(3));
    EXPECT_EQ(bus.answer(Req(3, 219, kPin), 0), Ack(3));
    EXPECT_EQ(bus.answer(Req(3, 167, Bytes(9, 0)), 0), Bytes{});
    bus.answer(Req(3, 218, kPin), 0);
    EXPECT_EQ(bus.answer(Req(3, 167, {0, 0, 0, 0, 0, 0, 0, 0, 1}), 0), Ack(3));
}

TEST(PinTest, APinNeverShowsInTheLogOrAnError) {
    EXPECT_EQ(FrameText(Req(11, 218, kPin)), "11 4 1 218 * * * * *");
    EXPECT_EQ(FrameText(Req(11, 219, kPin)), "11 4 1 219 * * * * *");
    EXPECT_EQ(FrameText(Req(11, 231, {1, 0})), "11 2 1 231 1 0 10");
    Options o;
    const auto error = ParseOptions({"--device", "coin:300:pin=305419896"}, o);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->find("305419896"), std::string::npos) << *error;
    EXPECT_EQ(ParseOptions({"--device", "coin:30:pin=0"}, o),
              "--device coin:30:pin=*: the PIN is not a number 1..4294967295");
}

}  // namespace
}  // namespace vbus
