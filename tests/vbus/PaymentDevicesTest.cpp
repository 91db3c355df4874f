// The payment devices as a host and a person at the machine meet them: requests on the line and
// coins, bills and stock from outside, each table in the order of one session.
#include <gtest/gtest.h>

#include <functional>

#include "tests/vbus/VbusTestSupport.h"
#include "vbus/Options.h"
#include "vbus/devices/SimulatedBillValidator.h"
#include "vbus/devices/SimulatedCoinAcceptor.h"
#include "vbus/devices/SimulatedHopper.h"

namespace vbus {
namespace {

using test::Ack;
using test::Rep;
using test::Req;
using test::Text;

constexpr std::uint8_t kNak = 5, kBusy = 6;

// A request with its expected reply, or something done to the device from outside (reply unused).
struct Step {
    const char* what;
    double atMs;
    Bytes request;
    Bytes reply;
    std::function<void(double)> act = nullptr;
};

void Play(DeviceModel& device, const std::vector<Step>& steps) {
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.act)
            s.act(s.atMs);
        else
            EXPECT_EQ(device.reply(s.request, s.atMs), s.reply);
    }
}

// Counter, then up to five events newest first, padded with zeros.
Bytes Events(std::uint8_t counter, std::vector<std::pair<std::uint8_t, std::uint8_t>> events) {
    Bytes data{counter};
    for (const auto& [a, b] : events) data.insert(data.end(), {a, b});
    data.resize(11, 0);
    return data;
}

TEST(PaymentCoinTest, InhibitsSorterPathsAndTheEventBuffer) {
    SimulatedCoinAcceptor coins(10, 1, 0);
    auto coin = [&](int channel, std::optional<std::uint8_t> path = std::nullopt) {
        return [&coins, channel, path](double t) { coins.insertCoin(channel, path, t); };
    };
    Play(coins, {
                    {"counter 0 after power-up", 0, Req(10, 229), Ack(10, Events(0, {}))},
                    {"channels 1-8 programmed", 0, Req(10, 184, {8}), Ack(10, Text("EU002A"))},
                    {"channel 16 is not", 0, Req(10, 184, {16}), Ack(10, Text("......"))},
                    {"", 0, {}, {}, coin(3)},
                    {"a credit on channel 3", 0, Req(10, 229), Ack(10, Events(1, {{3, 0}}))},
                    {"inhibit channel 3", 0, Req(10, 231, {0xFB, 0xFF}), Ack(10)},
                    {"", 0, {}, {}, coin(3)},
                    {"", 0, {}, {}, coin(9)},
                    {"inhibited and unprogrammed coins are rejected as inhibited", 0, Req(10, 229),
                     Ack(10, Events(3, {{0, 2}, {0, 2}, {3, 0}}))},
                    {"master inhibit", 0, Req(10, 228, {0}), Ack(10)},
                    {"", 0, {}, {}, coin(1)},
                    {"master inhibit rejects an enabled channel", 0, Req(10, 229),
                     Ack(10, Events(4, {{0, 2}, {0, 2}, {0, 2}, {3, 0}}))},
                    {"accept again", 0, Req(10, 228, {1}), Ack(10)},
                    {"sorter path 3 for channel 1", 0, Req(10, 210, {1, 3}), Ack(10)},
                    {"sorter path read back", 0, Req(10, 209, {1}), Ack(10, {3, 0, 0, 0})},
                    {"no path 9", 0, Req(10, 210, {1, 9}), Rep(10, kNak)},
                    {"", 0, {}, {}, coin(1)},
                    {"", 0, {}, {}, coin(1, 5)},
                    {"six events, the oldest lost; paths as set or as given", 0, Req(10, 229),
                     Ack(10, Events(6, {{1, 5}, {1, 3}, {0, 2}, {0, 2}, {0, 2}}))},
                    {"", 0, {}, {}, [&](double t) { coins.reportError(17, t); }},
                    {"an error event", 0, Req(10, 229),
                     Ack(10, Events(7, {{0, 17}, {1, 5}, {1, 3}, {0, 2}, {0, 2}}))},
                    {"self-check: no fault", 0, Req(10, 232), Ack(10, {0})},
                    {"", 0, {}, {}, [&](double) { coins.setFaultCode(3); }},
                    {"self-check: the fault set", 0, Req(10, 232), Ack(10, {3})},
                    {"reset", 0, Req(10, 1), Ack(10)},
                    {"counter 0 again", 0, Req(10, 229), Ack(10, Events(0, {}))},
                    {"inhibits as at start", 0, Req(10, 230), Ack(10, {0xFF, 0xFF})},
                    {"the fault stays", 0, Req(10, 232), Ack(10, {3})},
                });
    // 255 events bring the counter to 255; the next one wraps it to 1, never 0.
    for (int i = 0; i < 255; ++i) coins.insertCoin(2, std::nullopt, 1);
    EXPECT_EQ(coins.eventCounter(), 255);
    coins.insertCoin(4, std::nullopt, 1);
    EXPECT_EQ(coins.reply(Req(10, 229), 1), Ack(10, Events(1, {{4, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}})));
}

TEST(PaymentCoinTest, AnInhibitedStartTakesNoCoinsFromThePersonOrTheTimer) {
    SimulatedCoinAcceptor coins(10, 1, 100, true);
    Play(coins,
         {
             {"master inhibit on", 0, Req(10, 227), Ack(10, {0})},
             {"every channel inhibited", 0, Req(10, 230), Ack(10, {0, 0})},
             {"the timer credits nothing", 5000, Req(10, 229), Ack(10, Events(0, {}))},
             {"", 5000, {}, {}, [&](double t) { coins.insertCoin(1, std::nullopt, t); }},
             {"a coin is rejected", 5000, Req(10, 229), Ack(10, Events(1, {{0, 2}}))},
             {"enable channel 2", 5000, Req(10, 231, {0x02, 0}), Ack(10)},
             {"master accept", 5000, Req(10, 228, {1}), Ack(10)},
             {"now the timer credits channel 2", 5100, Req(10, 229), Ack(10, Events(2, {{2, 0}, {0, 2}}))},
         });
}

TEST(PaymentBillTest, EscrowStackReturnEmptyAndTimeOut) {
    SimulatedBillValidator bills(40, 1, 0, 30000);
    auto bill = [&](int type) {
        return [&bills, type](double t) { EXPECT_EQ(bills.insertBill(type, t), std::nullopt); };
    };
    Play(bills, {
                    {"bill id, seven characters", 0, Req(40, 157, {2}), Ack(40, Text("EU0010A"))},
                    {"unprogrammed type", 0, Req(40, 157, {5}), Ack(40, Text("......."))},
                    {"stacker and escrow on at start", 0, Req(40, 152), Ack(40, {3})},
                    {"route with nothing in escrow", 0, Req(40, 154, {1}), Ack(40, {254})},
                    {"", 0, {}, {}, bill(2)},
                    {"held in escrow", 0, Req(40, 159), Ack(40, Events(1, {{2, 1}}))},
                    {"", 0, {}, {}, [&](double t) { EXPECT_NE(bills.insertBill(1, t), std::nullopt); }},
                    {"stack it", 0, Req(40, 154, {1}), Ack(40)},
                    {"stacked", 0, Req(40, 159), Ack(40, Events(2, {{2, 0}, {2, 1}}))},
                    {"", 0, {}, {}, bill(1)},
                    {"return it", 0, Req(40, 154, {0}), Ack(40)},
                    {"returned", 0, Req(40, 159), Ack(40, Events(4, {{0, 1}, {1, 1}, {2, 0}, {2, 1}}))},
                    {"", 1000, {}, {}, bill(3)},
                    {"more escrow time", 20000, Req(40, 154, {255}), Ack(40)},
                    {"still held after the first 30 s", 40000, Req(40, 159),
                     Ack(40, Events(5, {{3, 1}, {0, 1}, {1, 1}, {2, 0}, {2, 1}}))},
                    {"returned when the escrow time ran out", 50000, Req(40, 159),
                     Ack(40, Events(6, {{0, 1}, {3, 1}, {0, 1}, {1, 1}, {2, 0}}))},
                    {"escrow off", 50000, Req(40, 153, {1}), Ack(40)},
                    {"", 50000, {}, {}, bill(4)},
                    {"inhibit type 2", 50000, Req(40, 231, {0xFD, 0xFF}), Ack(40)},
                    {"", 50000, {}, {}, bill(2)},
                    {"", 50000, {}, {}, bill(9)},
                    {"stacked at once; inhibited and unknown bills refused", 50000, Req(40, 159),
                     Ack(40, Events(9, {{0, 2}, {0, 4}, {4, 0}, {0, 1}, {3, 1}}))},
                    {"master inhibit", 50000, Req(40, 228, {0}), Ack(40)},
                    {"", 50000, {}, {}, bill(1)},
                    {"", 50000, {}, {}, [&](double t) { bills.reportEvent(14, t); }},
                    {"master inhibit active, then the event given", 50000, Req(40, 159),
                     Ack(40, Events(11, {{0, 14}, {0, 0}, {0, 2}, {0, 4}, {4, 0}}))},
                    {"self-check", 50000, Req(40, 232), Ack(40, {0})},
                });
}

// The timer's bills wait in escrow like any other; polled once after a long time the validator says
// what it says when polled all along.
TEST(PaymentBillTest, TimerBillsComeBackOutOfEscrowAndCatchUpInOneStep) {
    SimulatedBillValidator bills(40, 1, 1000, 3000);
    Play(bills, {
                    {"a bill at 1 s, held", 1000, Req(40, 159), Ack(40, Events(1, {{1, 1}}))},
                    {"no other bill while it waits", 3500, Req(40, 159), Ack(40, Events(1, {{1, 1}}))},
                    {"back out at 4 s, the next type in at once", 4000, Req(40, 159),
                     Ack(40, Events(3, {{2, 1}, {0, 1}, {1, 1}}))},
                });
    SimulatedBillValidator often(40, 1, 1000, 3000), once(40, 1, 1000, 3000);
    for (double t = 0; t < 500000; t += 250) often.reply(Req(40, 159), t);
    EXPECT_EQ(once.reply(Req(40, 159), 500000), often.reply(Req(40, 159), 500000));
}

TEST(PaymentHopperTest, PayoutFormsStockAndFlags) {
    struct FormCase {
        SimulatedHopper::Form form;
        Bytes good, wrong;
    };
    // The serial number of the first hopper is 0x030001, low byte first on the line.
    const std::vector<FormCase> forms = {
        {SimulatedHopper::Form::Zeros, {0, 0, 0, 0, 0, 0, 0, 0, 2}, {0, 0, 0, 0, 0, 0, 0, 1, 2}},
        {SimulatedHopper::Form::Serial, {0x01, 0x00, 0x03, 2}, {0x01, 0x00, 0x04, 2}},
        {SimulatedHopper::Form::Simple, {2}, {0, 2}},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(static_cast<int>(f.form));
        SimulatedHopper hopper(3, 1, 100, f.form);
        Play(hopper, {
                         {"power-up seen, payout disabled", 0, Req(3, 163), Ack(3, {0xC0, 0})},
                         {"power-up flag gone once read", 0, Req(3, 163), Ack(3, {0x80, 0})},
                         {"enable", 0, Req(3, 164, {165}), Ack(3)},
                         {"wrong form or serial refused", 0, Req(3, 167, f.wrong), Rep(3, kNak)},
                         {"pay two", 0, Req(3, 167, f.good), Ack(3)},
                         {"refused while paying", 50, Req(3, 167, f.good), Rep(3, kBusy)},
                         {"paid", 200, Req(3, 166), Ack(3, {1, 0, 2, 0})},
                         {"no flags", 200, Req(3, 163), Ack(3, {0, 0})},
                     });
    }
    SimulatedHopper hopper(3, 1, 100, SimulatedHopper::Form::Simple);
    Play(hopper, {
                     {"coin id", 0, Req(3, 171), Ack(3, Text("EU100A"))},
                     {"", 0, {}, {}, [&](double t) { hopper.setStock(3, t); }},
                     {"enable", 0, Req(3, 164, {165}), Ack(3)},
                     {"pay five from a stock of three", 0, Req(3, 167, {5}), Ack(3)},
                     {"three paid, two unpaid", 1000, Req(3, 166), Ack(3, {1, 0, 3, 2})},
                     {"payout timeout, power-up not read yet", 1000, Req(3, 163), Ack(3, {0x42, 0})},
                     {"total", 1000, Req(3, 168), Ack(3, {3, 0, 0})},
                     {"level sensor low", 1000, Req(3, 217), Ack(3, {0x31})},
                     {"", 1000, {}, {}, [&](double t) { hopper.setStock(100, t); }},
                     {"pay ten", 1000, Req(3, 167, {10}), Ack(3)},
                     {"the flag goes with a new payout", 1000, Req(3, 163), Ack(3, {0, 0})},
                     {"emergency stop after four", 1450, Req(3, 172), Ack(3, {6})},
                     {"status after the stop", 2000, Req(3, 166), Ack(3, {2, 0, 4, 6})},
                     {"stopped means disabled", 2000, Req(3, 163), Ack(3, {0x80, 0})},
                     {"self-check", 2000, Req(3, 232), Ack(3, {0})},
                     {"reset", 2000, Req(3, 1), Ack(3)},
                     {"counter 0, power-up seen", 2000, Req(3, 166), Ack(3, {0, 0, 4, 6})},
                     {"power-up flag", 2000, Req(3, 163), Ack(3, {0xC0, 0})},
                 });
}

TEST(PaymentOptionsTest, TheCommandLineNamesDeviceOptions) {
    Options o;
    ASSERT_EQ(ParseOptions({"--only", "--device", "coin:11:inhibited", "--device", "hopper:4:simple:crc16",
                            "--device", "hopper:3", "--escrow-ms", "0", "--control", "/tmp/c"},
                           o),
              std::nullopt);
    EXPECT_EQ(o.devices.escrowMs, 0);
    EXPECT_EQ(o.control, "/tmp/c");
    Bus bus;
    ASSERT_EQ(BuildBus(o, bus), std::nullopt);
    EXPECT_EQ(bus.deviceAt(11)->reply(Req(11, 227), 0), Ack(11, {0}));
    EXPECT_TRUE(bus.deviceAt(4)->crc16());
    bus.deviceAt(4)->reply(BuildCrc16Frame(4, 164, Bytes{165}), 0);
    EXPECT_EQ(bus.deviceAt(4)->reply(BuildCrc16Frame(4, 167, Bytes{1}), 0), BuildCrc16Frame(1, 0));
    bus.deviceAt(3)->reply(Req(3, 164, {165}), 0);
    EXPECT_EQ(bus.deviceAt(3)->reply(Req(3, 167, {1}), 0), Rep(3, kNak));  // zeros by default
    const std::string hopper =
        "hopper takes zeros, serial, simple, des, crc16, pin=N or bnv=CODE once each, not ";
    const std::string coin = "coin takes inhibited, crc16, pin=N or bnv=CODE once each, not ";
    for (const auto& [bad, why] : std::vector<std::pair<std::string, std::string>>{
             {"memory:2:serial", "memory takes crc16, pin=N or bnv=CODE once each, not 'serial'"},
             {"hopper:3:serial:simple", hopper + "'simple'"},
             {"coin:10:inhibited:inhibited", coin + "'inhibited'"},
             {"hopper:3:", hopper + "''"},
             {"coin:10:crc16:crc16", coin + "'crc16'"},
             {"bill:40:inhibited", "bill takes crc16, pin=N or bnv=CODE once each, not 'inhibited'"}}) {
        Options refused;
        EXPECT_EQ(ParseOptions({"--device", bad}, refused), "--device " + bad + ": " + why);
    }
}

}  // namespace
}  // namespace vbus
