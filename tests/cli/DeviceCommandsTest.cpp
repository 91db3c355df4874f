// The device commands on the fake line: a scripted device answers by header, the virtual clock
// stands for the poll intervals and timeouts.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>

#include "cli/ChannelList.h"
#include "cli/CliRun.h"
#include "cli/DeviceCommands.h"
#include "serial/FakeLine.h"
#include "tests/support/FakeLineCli.h"
#include "tests/support/ScriptedDevice.h"

namespace cli {
namespace {

using testsupport::Ack;
using testsupport::AckText;
using testsupport::Answer;
using testsupport::Nak;
using testsupport::ScriptedDevice;
using testsupport::Silent;
using Bytes = std::vector<std::uint8_t>;

TEST(ChannelList, ListsAndTheirBadParts) {
    const std::pair<const char*, std::uint16_t> good[] = {
        {"1", 0x0001},    {"1,2,5-8", 0x00F3}, {"16", 0x8000},
        {"1-16", 0xFFFF}, {"3,3", 0x0004},     {"4-4", 0x0008},
    };
    for (const auto& [text, mask] : good) {
        std::uint16_t parsed = 0;
        std::string error;
        EXPECT_TRUE(ParseChannelList(text, parsed, error)) << text << ": " << error;
        EXPECT_EQ(parsed, mask) << text;
        EXPECT_EQ(ChannelListText(parsed).empty(), false);
    }
    EXPECT_EQ(ChannelListText(0x00F3), "1,2,5-8");
    EXPECT_EQ(ChannelListText(0), "none");

    const std::pair<const char*, const char*> bad[] = {
        {"", "''"},           {"0", "'0'"},     {"17", "'17'"}, {"1,,2", "''"},
        {"1,x", "'x'"},       {"8-5", "'8-5'"}, {"5-", "'5-'"}, {"-3", "'-3'"},
        {"1-2-3", "'1-2-3'"}, {"1, 2", "' 2'"}, {"2,", "''"},   {"0x3", "'0x3'"},
    };
    for (const auto& [text, part] : bad) {
        std::uint16_t parsed = 0;
        std::string error;
        EXPECT_FALSE(ParseChannelList(text, parsed, error)) << text;
        EXPECT_NE(error.find(std::string("bad part ") + part), std::string::npos) << text << ": " << error;
    }
}

TEST(DeviceCommandLines, UsageErrorsExit2NamingWhatIsWrong) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"inhibit", "2", "--enable", "1,x,3"}, "--enable: bad part 'x'"},
        {{"inhibit", "2", "--only", "1", "--all"}, "exclude each other"},
        {{"inhibit", "2", "--master", "maybe"}, "'maybe'"},
        {{"info"}, "info: missing ADDRESS"},
        {{"info", "0"}, "ADDRESS must be 1..255, not '0'"},
        {{"selfcheck", "2", "3"}, "not '3'"},
        {{"payout", "3", "0"}, "N must be 1..255, not '0'"},
        {{"payout", "3", "256"}, "'256'"},
        {{"payout", "3"}, "payout: missing N"},
        {{"payout", "3", "5", "--mode", "fast"}, "'fast'"},
        {{"credits", "2", "--format", "json"}, "--format takes text or jsonl, not 'json'"},
        {{"credits", "2", "--interval", "0"}, "--interval"},
        {{"credits", "2", "--escrow", "accept"}, "--escrow belongs to bills"},
        {{"bills", "2", "--escrow", "keep"}, "'keep'"},
        {{"info", "2", "--format", "jsonl"}, "'jsonl'"},
    };
    for (const auto& [args, message] : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(RunCli(args, out, err), 2) << args[0] << " " << message;
        EXPECT_EQ(err.str().rfind("cctalk: ", 0), 0u) << err.str();
        EXPECT_NE(err.str().find(message), std::string::npos) << err.str();
        EXPECT_TRUE(out.str().empty());
    }
}

class DeviceCli : public testsupport::FakeLineCli {
protected:
    std::vector<std::string> lines() const {
        std::vector<std::string> found;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) found.push_back(line);
        return found;
    }
    bool printed(const std::string& pattern) const {
        return std::regex_search(out.str(), std::regex(pattern));
    }
};

// A 229 or 159 buffer that serves the given replies one poll after the other, the last one again.
ScriptedDevice::Handler Buffer(std::vector<Bytes> replies, int* polls = nullptr) {
    auto next = std::make_shared<std::size_t>(0);
    return [replies, next, polls](const Bytes&) {
        if (polls) ++*polls;
        const Bytes& reply = replies[std::min(*next, replies.size() - 1)];
        ++*next;
        return Ack(reply);
    };
}

ScriptedDevice CoinAcceptor() {
    ScriptedDevice device(2);
    device.on(245, AckText("Coin Acceptor"));
    device.on(184, [](const Bytes& d) {
        return AckText(d.at(0) == 1 ? "EU100A" : d.at(0) == 2 ? "EU050A" : "......");
    });
    device.on(249, Nak());  // no interval of its own: polled every 200 ms
    device.on(227, Ack(Bytes{0}));
    device.on(228, Ack());
    return device;
}

TEST_F(DeviceCli, CreditsPrintsEachEventAsItComesThenTheTotals) {
    ScriptedDevice device = CoinAcceptor();
    // Baseline, a coin, nothing new, then an error and a coin (newest pair first).
    device.on(229, Buffer({{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                           {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
                           {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
                           {3, 2, 1, 0, 1, 1, 1, 0, 0, 0, 0}}));
    plug(device);
    CreditOptions options;
    options.count = 2;
    options.accept = true;
    EXPECT_EQ(RunCredits(link, options, io), 0) << err.str();
    auto text = lines();
    ASSERT_EQ(text.size(), 8u) << out.str();
    EXPECT_EQ(text[0], "ready: event counter 0");
    text.erase(text.begin());
    EXPECT_TRUE(
        std::regex_match(text[0], std::regex(R"(0\.2\d\d  #1  coin  channel 1  EU100A  1.00 EUR  path 1)")))
        << text[0];
    EXPECT_TRUE(std::regex_match(text[1], std::regex(R"(0\.6\d\d  #2  error  code 1  .+)"))) << text[1];
    EXPECT_TRUE(
        std::regex_match(text[2], std::regex(R"(0\.6\d\d  #3  coin  channel 2  EU050A  0.50 EUR  path 1)")))
        << text[2];
    EXPECT_EQ(text[3], "totals: 2 coins");
    EXPECT_EQ(text[4], "  1 x EU100A  1.00 EUR");
    EXPECT_EQ(text[5], "  1 x EU050A  0.50 EUR");
    EXPECT_EQ(text[6], "  EUR 1.50");
    EXPECT_EQ(device.count(229), 4);
    // Accepting while it polled, inhibited again as it was found.
    EXPECT_EQ(device.sent(228), (std::vector<Bytes>{{1}, {0}}));
}

TEST_F(DeviceCli, CreditsInJsonlWithLostEventsAndCtrlC) {
    ScriptedDevice device = CoinAcceptor();
    device.on(249, Ack(Bytes{2, 5}));  // every 5 x 10 ms
    int polls = 0;
    // Seven coins since the baseline: five kept, two lost. Ctrl+C comes during the third poll.
    device.on(229,
              [&, buffer = Buffer({{250, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {2, 1, 1, 2, 1, 1, 1, 2, 1, 1, 1}},
                                  &polls)](const Bytes& d) {
                  if (polls == 2) stop = true;
                  return buffer(d);
              });
    plug(device);
    CreditOptions options;
    options.jsonl = true;
    options.accept = true;
    EXPECT_EQ(RunCredits(link, options, io), 130);
    auto text = lines();
    ASSERT_EQ(text.size(), 8u) << out.str();
    EXPECT_EQ(text[0], R"({"kind":"ready","counter":250,"buffered":0})");
    text.erase(text.begin());
    EXPECT_TRUE(
        std::regex_match(text[0], std::regex(R"(\{"time":0\.0\d\d,"counter":2,"kind":"lost","count":2\})")))
        << text[0];
    EXPECT_TRUE(std::regex_match(
        text[1], std::regex(R"(\{"time":0\.0\d\d,"counter":253,"kind":"coin","channel":1,"id":"EU100A",)"
                            R"("value":100,"amount":"1.00","currency":"EUR","path":1\})")))
        << text[1];
    EXPECT_NE(text[5].find(R"("counter":2,"kind":"coin","channel":1)"), std::string::npos) << text[5];
    EXPECT_EQ(
        text[6].rfind(R"({"kind":"totals","credits":5,"per_id":[{"id":"EU100A","currency":"EUR","value":100,)"
                      R"("amount":"1.00","count":3},)",
                      0),
        0u)
        << text[6];
    EXPECT_NE(text[6].find(R"("stopped":"interrupted"})"), std::string::npos) << text[6];
    EXPECT_EQ(device.sent(228), (std::vector<Bytes>{{1}, {0}}));
}

TEST_F(DeviceCli, CoinsAlreadyBufferedAtTheStartAreListedButNotCounted) {
    for (const bool jsonl : {false, true}) {
        SCOPED_TRACE(jsonl);
        ScriptedDevice device = CoinAcceptor();
        // Two coins before the first read, then one more.
        device.on(229, Buffer({{2, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0}, {3, 1, 1, 2, 1, 1, 1, 0, 0, 0, 0}}));
        plug(device);
        out.str("");
        CreditOptions options;
        options.jsonl = jsonl;
        options.count = 1;
        EXPECT_EQ(RunCredits(link, options, io), 0) << err.str();
        const auto text = lines();
        ASSERT_GE(text.size(), 5u) << out.str();
        if (jsonl) {
            EXPECT_EQ(text[0], R"({"kind":"ready","counter":2,"buffered":2})");
            EXPECT_EQ(text[1], R"({"kind":"buffered","counter":1,"event":"coin","channel":1,"id":"EU100A",)"
                               R"("value":100,"amount":"1.00","currency":"EUR","path":1})");
            EXPECT_NE(text[2].find(R"("counter":2,"event":"coin","channel":2,"id":"EU050A")"),
                      std::string::npos)
                << text[2];
            EXPECT_NE(text[3].find(R"("counter":3,"kind":"coin","channel":1)"), std::string::npos) << text[3];
            EXPECT_NE(text[4].find(R"("credits":1,"per_id":[{"id":"EU100A")"), std::string::npos) << text[4];
        } else {
            EXPECT_EQ(text[0], "ready: event counter 2");
            EXPECT_EQ(text[1], "buffered  #1  coin  channel 1  EU100A  1.00 EUR  path 1");
            EXPECT_EQ(text[2], "buffered  #2  coin  channel 2  EU050A  0.50 EUR  path 1");
            EXPECT_TRUE(std::regex_match(text[3], std::regex(R"(0\.2\d\d  #3  coin  channel 1  .*)")))
                << text[3];
            EXPECT_EQ(text[4], "totals: 1 coin");
        }
    }
}

TEST_F(DeviceCli, CreditsEndsWithExit1WhenTheBufferCannotBeRead) {
    for (const Answer& answer : {Nak(), Silent()}) {
        ScriptedDevice device = CoinAcceptor();
        device.on(229, answer);
        plug(device);
        err.str("");
        CreditOptions options;
        options.accept = true;
        options.durationS = 5;
        EXPECT_EQ(RunCredits(link, options, io), 1);
        EXPECT_EQ(err.str().rfind("cctalk: read buffered credits (229): ", 0), 0u) << err.str();
        EXPECT_EQ(device.sent(228), (std::vector<Bytes>{{1}, {0}}));
    }
}

TEST_F(DeviceCli, CreditsEndsWithExit1WhenTheDeviceOrThePortIsLostOnTheWay) {
    // A coin, then the device falls silent: with the port still open polling goes on to the end of
    // --duration; with the port gone it ends at once. Either way the coin is counted and the exit is 1.
    for (const bool portGoes : {false, true}) {
        SCOPED_TRACE(portGoes);
        ScriptedDevice device = CoinAcceptor();
        int polls = 0;
        device.on(229,
                  [&, buffer = Buffer({{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
                                      &polls)](const Bytes& d) {
                      if (polls < 2) return buffer(d);
                      if (portGoes) fake().close();
                      return Silent();
                  });
        plug(device);
        out.str("");
        err.str("");
        CreditOptions options;
        options.jsonl = true;
        options.durationS = 5;
        EXPECT_EQ(RunCredits(link, options, io), 1);
        const auto text = lines();
        ASSERT_EQ(text.size(), 3u) << out.str();
        EXPECT_NE(text[2].find(R"("credits":1,)"), std::string::npos) << text[2];
        EXPECT_NE(text[2].find(portGoes ? R"("stopped":"port gone"})" : R"("stopped":null})"),
                  std::string::npos)
            << text[2];
        EXPECT_EQ(err.str().find("the serial port is gone") != std::string::npos, portGoes) << err.str();
        if (portGoes) {
            EXPECT_EQ(device.count(229), 3);
        } else {
            EXPECT_GT(device.count(229), 4);  // on through the silence
        }
    }
}

TEST_F(DeviceCli, BillsRouteTheEscrowAndShowARefusal) {
    ScriptedDevice device(40);
    device.on(245, AckText("Bill Validator"));
    device.on(157, [](const Bytes& d) { return d.at(0) == 1 ? AckText("EU0020A") : Nak(); });
    device.on(156, [](const Bytes& d) { return d == Bytes{'E', 'U'} ? Ack(Bytes{100, 0, 2}) : Nak(); });
    device.on(249, Nak());
    // In escrow, then stacked.
    device.on(159, Buffer({{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                           {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
                           {2, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0}}));
    device.on(154, Ack());
    plug(device);
    CreditOptions options;
    options.address = 40;
    options.count = 1;
    options.escrow = EscrowChoice::Accept;
    EXPECT_EQ(RunBills(link, options, io), 0) << err.str();
    EXPECT_EQ(device.sent(154), std::vector<Bytes>{{1}});
    EXPECT_TRUE(
        printed(R"(#1  escrow  type 1  EU0020A  20.00 EUR  held in escrow\n.*  route accept: routed\n)"))
        << out.str();
    EXPECT_TRUE(printed(
        R"(#2  bill  type 1  EU0020A  20.00 EUR  stacked\ntotals: 1 bill\n  1 x EU0020A  20.00 EUR\n  EUR 20.00\n)"))
        << out.str();

    ScriptedDevice refusing(40);
    refusing.on(245, AckText("Bill Validator"));
    refusing.on(159, Buffer({{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}}));
    refusing.on(154, Ack(Bytes{254}));
    plug(refusing);
    out.str("");
    options.escrow = EscrowChoice::Return;
    options.count = 0;
    options.durationS = 1;
    EXPECT_EQ(RunBills(link, options, io), 0);
    EXPECT_EQ(refusing.sent(154), std::vector<Bytes>{{0}});
    EXPECT_TRUE(printed(R"(route return: escrow empty\n)")) << out.str();
    EXPECT_TRUE(printed("totals: 0 bills\n")) << out.str();
}

// A hopper that pays `paid` of what it is asked and then stops, one coin per status read.
ScriptedDevice Hopper(int payable, std::vector<Bytes>* dispenses = nullptr) {
    ScriptedDevice device(3);
    device.on(245, AckText("Payout"));
    auto state = std::make_shared<std::array<int, 4>>(
        std::array<int, 4>{7, 0, 0, 0});  // counter remaining paid unpaid
    device.on(164, Ack());
    device.on(166, [state, payable](const Bytes&) {
        auto& [counter, remaining, paid, unpaid] = *state;
        if (remaining > 0 && paid < payable) {
            --remaining;
            ++paid;
        } else if (remaining > 0) {
            unpaid += remaining;  // ran dry
            remaining = 0;
        }
        return Ack(
            Bytes{std::uint8_t(counter), std::uint8_t(remaining), std::uint8_t(paid), std::uint8_t(unpaid)});
    });
    device.on(167, [state, dispenses](const Bytes& d) {
        if (dispenses) dispenses->push_back(d);
        (*state)[0] += 1;
        (*state)[1] = d.back();
        (*state)[2] = (*state)[3] = 0;
        return Ack();
    });
    device.on(172, [state](const Bytes&) {
        (*state)[3] += (*state)[1];
        (*state)[1] = 0;
        return Ack(Bytes{std::uint8_t((*state)[3])});
    });
    return device;
}

TEST_F(DeviceCli, PayoutPaysAllOrReportsWhatIsShort) {
    std::vector<Bytes> dispenses;
    ScriptedDevice full = Hopper(255, &dispenses);
    plug(full);
    PayoutOptions options;
    options.count = 3;
    EXPECT_EQ(RunPayout(link, options, io), 0) << err.str();
    EXPECT_EQ(dispenses, (std::vector<Bytes>{{0, 0, 0, 0, 0, 0, 0, 0, 3}}));
    EXPECT_EQ(full.sent(164), (std::vector<Bytes>{{165}, {0}}));
    EXPECT_EQ(full.count(172), 0);
    EXPECT_EQ(out.str(),
              "paid 1  unpaid 0  remaining 2\npaid 2  unpaid 0  remaining 1\n"
              "paid 3  unpaid 0  remaining 0\npaid 3 of 3, unpaid 0\n");

    ScriptedDevice dry = Hopper(2);
    plug(dry);
    out.str("");
    options.count = 5;
    options.jsonl = true;
    options.form = devices::DispenseForm::Simple;
    EXPECT_EQ(RunPayout(link, options, io), 1);
    EXPECT_EQ(dry.sent(167), std::vector<Bytes>{{5}});
    EXPECT_EQ(dry.sent(164).back(), Bytes{0});
    const auto text = lines();
    ASSERT_GE(text.size(), 2u);
    EXPECT_TRUE(std::regex_match(text[0], std::regex(R"(\{"time":[0-9.]+,"requested":5,"counter":8,"paid":1,)"
                                                     R"("unpaid":0,"remaining":4\})")))
        << text[0];
    EXPECT_EQ(text.back(), R"({"requested":5,"paid":2,"unpaid":3,"remaining":0,"stopped":null})");
}

TEST_F(DeviceCli, PayoutStopsAtCtrlCOrTimeoutWithTheEmergencyStop) {
    ScriptedDevice stuck = Hopper(0);
    int reads = 0;
    stuck.on(166, [&](const Bytes&) {
        if (++reads == 3) stop = true;
        return Ack(Bytes{8, 4, 0, 0});  // never moves on
    });
    plug(stuck);
    PayoutOptions options;
    options.count = 4;
    EXPECT_EQ(RunPayout(link, options, io), 130);
    EXPECT_EQ(stuck.count(172), 1);
    EXPECT_EQ(stuck.sent(164).back(), Bytes{0});
    EXPECT_NE(out.str().find("stopped (interrupted), emergency stop sent"), std::string::npos) << out.str();

    stop = false;
    ScriptedDevice stuckAgain = Hopper(0);
    stuckAgain.on(166, Ack(Bytes{8, 4, 0, 0}));
    plug(stuckAgain);
    out.str("");
    options.timeoutS = 2;
    const double started = fake().nowMs();
    EXPECT_EQ(RunPayout(link, options, io), 1);
    EXPECT_EQ(stuckAgain.count(172), 1);
    EXPECT_NEAR(fake().nowMs() - started, 2000, 150);
    EXPECT_NE(out.str().find("stopped (timeout)"), std::string::npos) << out.str();
}

TEST_F(DeviceCli, PayoutEndsAtOnceWhenThePortGoesWithOnlyWhatWasRead) {
    // Two coins paid as far as read, then the adapter is pulled: nothing more is printed as read,
    // no emergency stop is claimed, and the three coins no reply accounts for are unknown.
    ScriptedDevice hopper = Hopper(255);
    int reads = 0;
    plug(hopper);
    fake().setFramePeer([&](const Bytes& frame) {
        if (frame.size() > 3 && frame[3] == 166 && ++reads == 4) fake().close();
        return hopper(frame);
    });
    PayoutOptions options;
    options.count = 5;
    options.jsonl = true;
    const double started = fake().nowMs();
    EXPECT_EQ(RunPayout(link, options, io), 1);
    EXPECT_LT(fake().nowMs() - started, 1000);
    const auto text = lines();
    ASSERT_EQ(text.size(), 3u) << out.str();
    EXPECT_NE(text[1].find(R"("paid":2,"unpaid":0,"remaining":3})"), std::string::npos) << text[1];
    EXPECT_EQ(text[2],
              R"({"requested":5,"paid":2,"unpaid":0,"remaining":0,"unknown":3,"stopped":"port gone"})");
    EXPECT_TRUE(std::regex_search(err.str(), std::regex(R"(^cctalk: [0-9.]+  the serial port is gone\n$)")))
        << err.str();
    EXPECT_EQ(hopper.count(172), 0);

    // A timeout whose emergency stop goes unanswered says so rather than that it was sent.
    ASSERT_TRUE(OpenPort(sio, port, 5));
    ScriptedDevice deaf = Hopper(0);
    deaf.on(166, Ack(Bytes{8, 4, 0, 0}));
    deaf.on(172, Silent());
    plug(deaf);
    out.str("");
    options.jsonl = false;
    options.timeoutS = 1;
    EXPECT_EQ(RunPayout(link, options, io), 1);
    EXPECT_EQ(deaf.count(172), 1);
    EXPECT_NE(out.str().find("stopped (timeout), emergency stop not acknowledged\n"), std::string::npos)
        << out.str();
}

TEST_F(DeviceCli, PayoutThatCannotStartExits1) {
    const std::tuple<std::uint8_t, Answer, const char*> cases[] = {
        {167, Nak(), "refused (NAK)"},
        {164, Silent(), "no reply"},
    };
    for (const auto& [header, answer, why] : cases) {
        ScriptedDevice hopper = Hopper(255);
        hopper.on(header, answer);
        plug(hopper);
        err.str("");
        EXPECT_EQ(RunPayout(link, PayoutOptions{}, io), 1);
        EXPECT_EQ(err.str(), std::string("cctalk: the payout ended early: ") + why + "\n");
        EXPECT_EQ(hopper.count(172), 0);
    }
}

// Each verb for one kind of device reads the category first: another kind stops it at once with the
// verb that fits, a silent address after that one question.
TEST_F(DeviceCli, VerbsForOneKindStopAtAnotherKindOrASilentAddress) {
    CreditOptions acceptor;
    acceptor.address = 3;
    acceptor.durationS = 60;
    PayoutOptions payout;
    payout.count = 5;
    InhibitOptions inhibit;
    inhibit.address = 3;
    InfoOptions info;
    info.address = 3;
    const std::function<int(DeviceIo&)> verbs[] = {
        [&](DeviceIo& i) { return RunCredits(link, acceptor, i); },
        [&](DeviceIo& i) { return RunBills(link, acceptor, i); },
        [&](DeviceIo& i) { return RunPayout(link, payout, i); },
        [&](DeviceIo& i) { return RunInhibit(link, inhibit, i); },
        [&](DeviceIo& i) { return RunInfo(link, info, i); },
    };
    const struct {
        const char* category;             // nullptr: nothing answers
        std::vector<const char*> errors;  // per verb; empty: the verb goes on
    } cases[] = {
        {"Payout",
         {"cctalk: address 3 is a Payout, not a Coin Acceptor: try `cctalk payout 3 N`\n",
          "cctalk: address 3 is a Payout, not a Bill Validator: try `cctalk payout 3 N`\n", "",
          "cctalk: address 3 is a Payout, not a Coin Acceptor or Bill Validator: try `cctalk payout 3 N`\n",
          ""}},
        {"Bill Validator",
         {"cctalk: address 3 is a Bill Validator, not a Coin Acceptor: try `cctalk bills 3`\n", "",
          "cctalk: address 3 is a Bill Validator, not a Payout: try `cctalk bills 3`\n", "", ""}},
        {"Card Reader",
         {"cctalk: address 3 is a Card Reader, not a Coin Acceptor: try `cctalk info 3`\n", "", "", "", ""}},
        {nullptr,
         {"cctalk: no reply from address 3\n", "cctalk: no reply from address 3\n",
          "cctalk: no reply from address 3\n", "cctalk: no reply from address 3\n",
          "cctalk: no reply from address 3\n"}},
    };
    for (const auto& c : cases) {
        for (std::size_t v = 0; v < std::size(verbs); ++v) {
            const std::string expected = c.errors[v];
            if (expected.empty()) continue;
            SCOPED_TRACE(std::string(c.category ? c.category : "silent") + ", verb " + std::to_string(v));
            ScriptedDevice device(3);
            if (c.category) device.on(245, AckText(c.category));
            plug(device);
            out.str("");
            err.str("");
            EXPECT_EQ(verbs[v](io), 1);
            EXPECT_EQ(err.str(), expected);
            EXPECT_EQ(out.str(), "");
            EXPECT_EQ(device.requests().size(), 1u);  // the category read, nothing after it
        }
    }
}

TEST_F(DeviceCli, InhibitChangesWritesAndReadsBack) {
    ScriptedDevice device(2);
    device.on(245, AckText("Coin Acceptor"));
    std::uint16_t mask = 0x0300;
    device.on(230, [&](const Bytes&) { return Ack(Bytes{std::uint8_t(mask), std::uint8_t(mask >> 8)}); });
    device.on(231, [&](const Bytes& d) {
        mask = static_cast<std::uint16_t>(d.at(0) | d.at(1) << 8);
        return Ack();
    });
    device.on(227, Ack(Bytes{1}));
    plug(device);
    InhibitOptions options;
    options.base = 0x0003;  // --only 1,2
    options.enable = 0x00F0;
    options.disable = 0x0002;
    EXPECT_EQ(RunInhibit(link, options, io), 0) << err.str();
    EXPECT_EQ(device.sent(231), (std::vector<Bytes>{{0xF1, 0x00}}));
    EXPECT_EQ(
        out.str(),
        "inhibits 0x00F1 (wrote 0x00F1)\nenabled: 1,5-8\ninhibited: 2-4,9-16\nmaster inhibit: accept\n");

    // A device that keeps its own mask whatever is written.
    device.on(231, Ack());
    mask = 0x0300;
    out.str("");
    options.format = OutputFormat::Json;
    options.masterAccept = false;
    device.on(228, Ack());
    EXPECT_EQ(RunInhibit(link, options, io), 1);
    EXPECT_NE(err.str().find("reads back 0x0300, not the 0x00F1 written"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("master inhibit reads back accept"), std::string::npos) << err.str();
    EXPECT_EQ(
        out.str(),
        "{\"address\":2,\"mask\":768,\"enabled\":[9,10],\"written\":241,\"master_inhibit\":\"accept\"}\n");

    for (const Answer& answer : {Nak(), Silent()}) {
        device.on(230, answer);
        err.str("");
        EXPECT_EQ(RunInhibit(link, InhibitOptions{}, io), 1);
        EXPECT_EQ(err.str().rfind("cctalk: read inhibits (230): ", 0), 0u) << err.str();
    }
}

ScriptedDevice Identified(std::uint8_t address, const std::string& category) {
    ScriptedDevice device(address);
    device.on(254, Ack());
    device.on(245, AckText(category));
    device.on(246, AckText("VBS"));
    device.on(244, AckText("VB-TEST"));
    device.on(192, AckText("B1"));
    device.on(242, Ack(Bytes{1, 0, 0}));
    device.on(241, AckText("1.0"));
    device.on(4, Ack(Bytes{1, 4, 2}));
    return device;
}

TEST_F(DeviceCli, InfoShowsWhatTheCategoryHolds) {
    ScriptedDevice coins = Identified(2, "Coin Acceptor");
    coins.on(232, Ack(Bytes{0}));
    coins.on(184, [](const Bytes& d) { return AckText(d.at(0) == 1 ? "EU100A" : "......"); });
    coins.on(209, [](const Bytes& d) { return d.at(0) == 1 ? Ack(Bytes{2}) : Nak(); });
    coins.on(230, Ack(Bytes{0x01, 0x00}));
    coins.on(227, Ack(Bytes{0}));
    plug(coins);
    InfoOptions options;
    options.format = OutputFormat::Json;
    EXPECT_EQ(RunInfo(link, options, io), 0) << err.str();
    const std::string json = out.str();
    EXPECT_EQ(
        json.rfind(R"({"address":2,"checksum":"sum8","category":"Coin Acceptor","manufacturer":"VBS",)", 0),
        0u)
        << json;
    // What it does not answer of its make-up is null.
    EXPECT_NE(
        json.find(R"("comms_revision":[1,4,2],"build":"B1","rom_checksum":null,"option_flags":null,)"
                  R"("created":null,"modified":null,"data_storage":null,"address_mode":null,)"
                  R"("selfcheck":{"code":0,"name":"OK","extra":null},"channels":[{"channel":1,)"
                  R"("id":"EU100A","value":100,"amount":"1.00","currency":"EUR","enabled":true,"path":2},)"
                  R"({"channel":2,"id":null,"value":null,"amount":null,"currency":null,"enabled":false,)"
                  R"("path":null},)"),
        std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("master_inhibit":"inhibit","scaling":null})"), std::string::npos) << json;

    ScriptedDevice hopper = Identified(3, "Payout");
    hopper.on(232, Ack(Bytes{0}));
    hopper.on(171, AckText("EU100A"));
    hopper.on(166, Ack(Bytes{9, 0, 5, 0}));
    hopper.on(163, Ack(Bytes{0, 0}));
    hopper.on(168, Ack(Bytes{0x10, 0x27, 0}));
    plug(hopper);
    out.str("");
    options.address = 3;
    options.format = OutputFormat::Text;
    EXPECT_EQ(RunInfo(link, options, io), 0) << err.str();
    EXPECT_TRUE(
        printed("self-check: OK\nROM checksum: -\noption flags: -\ncreated: -\nmodified: -\ndata storage: -\n"
                "address mode: -\ncoin: EU100A  1.00 EUR\nstatus: counter 9, remaining 0, paid 5, unpaid 0\n"
                "flags: none\ndispensed: 10000\n$"))
        << out.str();

    ScriptedDevice nobody(9);
    plug(nobody);
    out.str("");
    options.address = 9;
    EXPECT_EQ(RunInfo(link, options, io), 1);
    EXPECT_TRUE(out.str().empty());
}

TEST_F(DeviceCli, InfoShowsTheMakeUpAndABillValidatorsMoney) {
    ScriptedDevice bills = Identified(40, "Bill Validator");
    bills.on(232, Ack(Bytes{0}));
    bills.on(197, Ack(Bytes{0x78, 0x56, 0x34, 0x12}));
    bills.on(213, Ack(Bytes{0x83}));
    bills.on(196, Ack(Bytes{0x6F, 0x08}));  // 4 years after the base, March 15
    bills.on(195, Ack(Bytes{0xC1, 0x0A}));  // 5 years after, June 1
    bills.on(170, AckText("2020"));
    bills.on(216, Ack(Bytes{2, 0, 16, 4, 0}));  // 0 blocks is 256; 0 bytes is no write service
    bills.on(169, Ack(Bytes{0x44}));
    bills.on(157, [](const Bytes& d) {
        return d.at(0) == 1 ? AckText("EU0005A") : d.at(0) == 2 ? AckText("GB0010A") : Nak();
    });
    // The euro is known; the pound is not (all zeros).
    bills.on(156, [](const Bytes& d) {
        return Ack(d == Bytes{'E', 'U'} ? Bytes{100, 0, 2} : Bytes{0, 0, 0});
    });
    bills.on(230, Ack(Bytes{0x03, 0x00}));
    bills.on(227, Ack(Bytes{1}));
    bills.on(152, Ack(Bytes{3}));
    plug(bills);
    InfoOptions options;
    options.address = 40;
    options.format = OutputFormat::Json;
    EXPECT_EQ(RunInfo(link, options, io), 0) << err.str();
    const std::string json = out.str();
    EXPECT_NE(json.find(R"("comms_revision":[1,4,2],"build":"B1","rom_checksum":"12345678",)"
                        R"("option_flags":["stacker","escrow","remote bill programming"],)"
                        R"("created":"2024-03-15","modified":"2025-06-01",)"
                        R"x("data_storage":{"memory":"permanent (limited use)","read_blocks":256,)x"
                        R"("read_bytes":16,"write_blocks":0,"write_bytes":0},)"
                        R"x("address_mode":["stored in EEPROM","changeable by serial command (volatile)"],)x"
                        R"("selfcheck":)"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"({"channel":1,"id":"EU0005A","value":5,"amount":"5.00","currency":"EUR",)"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"({"channel":2,"id":"GB0010A","value":10,"amount":null,"currency":"GBP",)"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("scaling":[{"country":"EU","factor":100,"decimals":2},)"
                        R"({"country":"GB","factor":0,"decimals":0}],"master_inhibit":"accept",)"),
              std::string::npos)
        << json;

    out.str("");
    options.format = OutputFormat::Text;
    EXPECT_EQ(RunInfo(link, options, io), 0) << err.str();
    EXPECT_TRUE(
        printed("\nROM checksum: 12345678\noption flags: stacker, escrow, remote bill programming\n"
                "created: 2024-03-15\nmodified: 2025-06-01\n"
                "data storage: permanent \\(limited use\\), read 256 x 16 bytes, write none\n"
                "address mode: stored in EEPROM, changeable by serial command \\(volatile\\)\n"))
        << out.str();
    EXPECT_TRUE(
        printed("\n  1  EU0005A  5.00 EUR  yes\n  2  GB0010A  10 GB  yes\n"
                "scaling: EU factor 100, 2 decimals; GB factor 0, 0 decimals\n"))
        << out.str();
}

TEST_F(DeviceCli, SelfCheckExitsByTheCode) {
    const std::tuple<Answer, int, const char*> cases[] = {
        {Ack(Bytes{0}), 0, "self-check: OK\n"},
        {Ack(Bytes{5, 3}), 1, "self-check: fault 5: "},
        {Nak(), 1, "self-check: no answer (refused (NAK))\n"},
        {Silent(), 1, "self-check: no answer (no reply)\n"},
    };
    for (const auto& [answer, code, text] : cases) {
        ScriptedDevice device(2);
        device.on(232, answer);
        plug(device);
        out.str("");
        EXPECT_EQ(RunSelfCheck(link, SelfCheckOptions{}, io), code) << text;
        EXPECT_EQ(out.str().rfind(text, 0), 0u) << out.str();
    }
}

}  // namespace
}  // namespace cli
