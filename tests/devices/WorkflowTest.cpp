#include <gtest/gtest.h>

#include <algorithm>

#include "ScriptedDevice.h"
#include "devices/BillValidator.h"
#include "devices/CoinAcceptor.h"
#include "devices/Hopper.h"

namespace devices {
namespace {

using namespace devices::test;

class CoinAcceptorTest : public ScriptedDevice {
protected:
    CoinAcceptor acceptor{link, kAddress};
};

TEST_F(CoinAcceptorTest, CoinTableInhibitsAndPaths) {
    on(184, [](const Bytes& d) {
        return d.at(0) <= 2 ? Ack(Text(d[0] == 1 ? "EU200A" : "EU050A")) : Ack(Text("......"));
    });
    on(230, Ack({0x05, 0x00}));
    on(209, [](const Bytes& d) { return d.at(0) == 1 ? Ack({3}) : Nak(); });
    const auto channels = acceptor.readChannels();
    ASSERT_EQ(channels.size(), 16u);
    EXPECT_EQ(channels[0].id.value.text, "EU200A");
    EXPECT_EQ(channels[0].id.value.value, 200);
    EXPECT_EQ(channels[0].enabled, true);
    EXPECT_EQ(channels[0].path, 3);
    EXPECT_EQ(channels[1].enabled, false);
    EXPECT_EQ(channels[1].path, std::nullopt);  // 209 refused
    EXPECT_EQ(channels[2].enabled, true);
    EXPECT_FALSE(channels[2].id.value.programmed);
    EXPECT_EQ(requests.at(1).data, Bytes{1});  // 184 asks for channel 1 first
}

TEST_F(CoinAcceptorTest, AnAcceptorWithoutSorterIsAskedForOnePathOnly) {
    on(184, Ack(Text("EU200A")));
    on(230, Ack({0xFF, 0xFF}));
    on(209, Silent());
    const auto channels = acceptor.readChannels();
    ASSERT_EQ(channels.size(), 16u);
    const auto asked = headers();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 209), 1);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 184), 16);
    EXPECT_EQ(channels[15].path, std::nullopt);
}

TEST_F(CoinAcceptorTest, InhibitsAndMasterInhibitTravelAsBits) {
    on(231, Ack());
    on(228, Ack());
    on(227, Ack({0}));
    EXPECT_EQ(acceptor.setInhibits(0x8101), Outcome::Ok);
    EXPECT_EQ(requests.back().data, (Bytes{0x01, 0x81}));
    EXPECT_EQ(acceptor.setMasterAccept(true), Outcome::Ok);
    EXPECT_EQ(requests.back().data, Bytes{1});
    const auto master = acceptor.masterAccept();
    EXPECT_TRUE(master.ok());
    EXPECT_FALSE(master.value);
}

TEST_F(CoinAcceptorTest, PollsCreditsWithTheirIds) {
    on(184, Ack(Text("EU100A")));
    Bytes buffer{4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    on(229, [&](const Bytes&) { return Ack(buffer); });
    acceptor.coinId(3);
    EXPECT_TRUE(acceptor.poll().baseline);
    buffer = {6, 3, 1, 0, 14, 0,
              0, 0, 0, 0, 0};  // newest: coin on channel 3; before it credit sensor blocked
    const PollResult r = acceptor.poll();
    ASSERT_EQ(r.outcome, Outcome::Ok);
    ASSERT_EQ(r.events.size(), 2u);
    EXPECT_EQ(r.events[0].name, "credit sensor blocked");
    EXPECT_EQ(r.events[1].kind, EventKind::Coin);
    ASSERT_TRUE(r.events[1].id);
    EXPECT_EQ(r.events[1].id->text, "EU100A");
}

TEST_F(CoinAcceptorTest, PollingPriorityInMilliseconds) {
    on(249, Ack({2, 20}));
    const auto p = acceptor.pollingPriority();
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.value.intervalMs, 200);
    on(249, Ack({0, 0}));  // signalled by hardware lines: no interval
    EXPECT_EQ(acceptor.pollingPriority().value.intervalMs, std::nullopt);
}

TEST_F(CoinAcceptorTest, NakAndTimeoutLeaveTheBookAlone) {
    on(229, Ack({9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    acceptor.poll();
    on(229, Nak());
    EXPECT_EQ(acceptor.poll().outcome, Outcome::Refused);
    on(229, Silent());
    const double before = fake().nowMs();
    const PollResult r = acceptor.poll();
    EXPECT_EQ(r.outcome, Outcome::NoReply);
    EXPECT_GE(fake().nowMs() - before, 1000);  // the full first-byte wait, in virtual time
    EXPECT_EQ(acceptor.book().last(), 9);
    on(184, Silent());
    EXPECT_EQ(acceptor.coinId(1).outcome, Outcome::NoReply);
}

TEST_F(CoinAcceptorTest, SelfCheckInWords) {
    on(232, Ack({0}));
    auto check = acceptor.selfCheck();
    ASSERT_TRUE(check.ok());
    EXPECT_TRUE(check.value.passed());
    EXPECT_EQ(check.value.name, "OK");
    on(232, Ack({2, 3}));  // fault on inductive coils, coil 3
    check = acceptor.selfCheck();
    EXPECT_FALSE(check.value.passed());
    EXPECT_EQ(check.value.name, "fault on inductive coils");
    EXPECT_EQ(check.value.extra, 3);
    on(232, Ack());
    EXPECT_EQ(acceptor.selfCheck().outcome, Outcome::Malformed);
}

TEST_F(CoinAcceptorTest, IdentityAsTheScanNamesIt) {
    on(245, Ack(Text("Coin Acceptor")));
    on(246, Ack(Text("XYZ")));
    on(242, Ack({0x01, 0x02, 0x03}));
    on(4, Ack({1, 4, 2}));
    const auto id = acceptor.identity();
    EXPECT_EQ(id.category, "Coin Acceptor");
    EXPECT_EQ(CategoryOf(*id.category), DeviceCategory::CoinAcceptor);
    EXPECT_EQ(id.serial, 0x030201u);
    EXPECT_EQ(id.product, std::nullopt);  // refused
    EXPECT_EQ(CategoryOf("Payout"), DeviceCategory::Hopper);
    EXPECT_EQ(CategoryOf("Bill Validator"), DeviceCategory::BillValidator);
}

class BillValidatorTest : public ScriptedDevice {
protected:
    BillValidator validator{link, kAddress};
};

TEST_F(BillValidatorTest, BillTypesEndAtNakOrBlankAndTakeTheirCountrysScaling) {
    on(157,
       [](const Bytes& d) { return d.at(0) <= 2 ? Ack(Text(d[0] == 1 ? "EU0005A" : "EU0010A")) : Nak(); });
    auto types = validator.readBillTypes();
    ASSERT_TRUE(types.ok());
    ASSERT_EQ(types.value.size(), 2u);
    EXPECT_EQ(types.value[1].id.value, 10);
    // Three bill IDs, then 156 once for their one country, refused: values without amounts.
    EXPECT_EQ(headers(), (std::vector<std::uint8_t>{157, 157, 157, 156}));
    EXPECT_EQ(requests[3].data, (Bytes{'E', 'U'}));
    EXPECT_FALSE(types.value[1].id.amount);

    requests.clear();
    on(156, Ack({10, 0, 2}));  // ten cents a value step
    on(157, [](const Bytes& d) { return Ack(Text(d.at(0) == 1 ? "EU0005A" : "       ")); });
    types = validator.readBillTypes();
    ASSERT_EQ(types.value.size(), 1u);
    EXPECT_EQ(headers(), (std::vector<std::uint8_t>{157, 157, 156}));
    ASSERT_TRUE(types.value[0].id.amount);
    EXPECT_EQ(types.value[0].id.amount->text(), "0.50");
    // The ID kept for the events, read before the scaling came, is priced too.
    EXPECT_EQ(validator.knownIds()[1]->amount->text(), "0.50");
    EXPECT_EQ(validator.scalings().size(), 1u);

    requests.clear();
    validator.readBillTypes();
    EXPECT_EQ(headers(), (std::vector<std::uint8_t>{157, 157}));  // the scaling is known

    on(157, Silent());
    EXPECT_EQ(validator.readBillTypes().outcome, Outcome::NoReply);
}

TEST_F(BillValidatorTest, EscrowRoutedAndRefusalsInWords) {
    on(157, Ack(Text("EU0020A")));
    validator.billId(4);
    Bytes buffer{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    on(159, [&](const Bytes&) { return Ack(buffer); });
    validator.poll();
    buffer = {2, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    const PollResult held = validator.poll();
    ASSERT_EQ(held.events.size(), 1u);
    EXPECT_EQ(held.events[0].kind, EventKind::Escrow);
    EXPECT_EQ(held.events[0].id->value, 20);

    on(154, Ack());
    EXPECT_TRUE(validator.route(RouteAction::Accept).routed());
    EXPECT_EQ(requests.back().data, Bytes{1});
    on(154, Ack({254}));
    const RouteResult empty = validator.route(RouteAction::Return);
    EXPECT_FALSE(empty.routed());
    EXPECT_EQ(empty.error, "escrow empty");
    EXPECT_EQ(requests.back().data, Bytes{0});
    on(154, Ack({255}));
    EXPECT_EQ(validator.route(RouteAction::Hold).error, "failed to route");
    EXPECT_EQ(requests.back().data, Bytes{255});
    on(154, Nak());
    EXPECT_EQ(validator.route(RouteAction::Accept).outcome, Outcome::Refused);
}

TEST_F(BillValidatorTest, OperatingMode) {
    on(152, Ack({2}));
    const auto mode = validator.operatingMode();
    ASSERT_TRUE(mode.ok());
    EXPECT_FALSE(mode.value.stacker);
    EXPECT_TRUE(mode.value.escrow);
    on(153, Ack());
    EXPECT_EQ(validator.setOperatingMode({true, true}), Outcome::Ok);
    EXPECT_EQ(requests.back().data, Bytes{3});
    on(152, Silent());
    EXPECT_EQ(validator.operatingMode().outcome, Outcome::NoReply);
}

class HopperTest : public ScriptedDevice {
protected:
    Hopper hopper{link, kAddress};
};

TEST_F(HopperTest, DispenseForms) {
    on(167, Ack());
    on(242, Ack({0xDF, 0xD7, 0x0A}));
    EXPECT_EQ(hopper.dispense(5, DispenseForm::Zeros), Outcome::Ok);
    EXPECT_EQ(requests.back().data, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 5}));
    EXPECT_EQ(hopper.dispense(5, DispenseForm::Simple), Outcome::Ok);
    EXPECT_EQ(requests.back().data, Bytes{5});
    EXPECT_EQ(hopper.dispense(5, DispenseForm::Serial), Outcome::Ok);
    EXPECT_EQ(headers(), (std::vector<std::uint8_t>{167, 167, 242, 167}));
    EXPECT_EQ(requests.back().data, (Bytes{0xDF, 0xD7, 0x0A, 5}));
    on(242, Nak());
    EXPECT_EQ(hopper.dispense(5, DispenseForm::Serial), Outcome::Refused);
    EXPECT_EQ(headers().back(), 242);  // nothing dispensed without the serial number
}

TEST_F(HopperTest, StatusCountFlagsCoinAndStop) {
    on(164, Ack());
    EXPECT_EQ(hopper.enable(true), Outcome::Ok);
    EXPECT_EQ(requests.back().data, Bytes{165});
    EXPECT_EQ(hopper.enable(false), Outcome::Ok);
    EXPECT_EQ(requests.back().data, Bytes{0});
    on(166, Ack({7, 2, 3, 0}));
    const auto s = hopper.status();
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s.value.counter, 7);
    EXPECT_EQ(s.value.remaining, 2);
    EXPECT_EQ(s.value.paid, 3);
    on(168, Ack({0x10, 0x27, 0x00}));
    EXPECT_EQ(hopper.dispenseCount().value, 10000u);
    on(163, Ack({0x02, 0x00}));
    EXPECT_EQ(hopper.testHopper().value.names, std::vector<std::string>{"payout timeout occurred"});
    on(171, Ack(Text("EU100A")));
    EXPECT_EQ(hopper.coin().value.value, 100);
    on(172, Ack({4}));
    EXPECT_EQ(hopper.emergencyStop().value, 4);
    on(166, Ack({7, 2}));
    EXPECT_EQ(hopper.status().outcome, Outcome::Malformed);
    on(168, Silent());
    EXPECT_EQ(hopper.dispenseCount().outcome, Outcome::NoReply);
    on(164, Nak());
    EXPECT_EQ(hopper.enable(true), Outcome::Refused);
}

}  // namespace
}  // namespace devices
