#include <gtest/gtest.h>

#include <algorithm>

#include "ScriptedDevice.h"
#include "devices/AcceptorWatch.h"

namespace devices {
namespace {

using namespace devices::test;
using Phase = AcceptorWatch::Phase;

// The phases a watch runs through until it is done, stopping it after `polls` polls.
std::vector<Phase> RunWatch(AcceptorWatch& watch, int polls) {
    std::vector<Phase> ran;
    for (int guard = 0; !watch.done() && guard < 20; ++guard) {
        ran.push_back(watch.step().phase);
        if (std::count(ran.begin(), ran.end(), Phase::Poll) == polls) watch.stop();
    }
    return ran;
}

class AcceptorWatchTest : public ScriptedDevice {
protected:
    CoinAcceptor coins{link, kAddress};
    BillValidator bills{link, kAddress};
};

TEST_F(AcceptorWatchTest, MasterInhibitOpenedAndPutBackOnlyWhenItWasClosed) {
    struct Case {
        const char* name;
        Answer read, open, restore;
        std::vector<Phase> ran;
        std::vector<Bytes> written;  // the data of each 228
        Outcome masterRead = Outcome::Ok, masterOpen = Outcome::Ok, restored = Outcome::Ok;
    };
    const Case cases[] = {
        {"closed: opened, then closed again",
         Ack({0}),
         Ack(),
         Ack(),
         {Phase::ReadMaster, Phase::OpenMaster, Phase::Poll, Phase::Restore},
         {{1}, {0}}},
        {"already open: left open",
         Ack({1}),
         Ack(),
         Ack(),
         {Phase::ReadMaster, Phase::OpenMaster, Phase::Poll},
         {{1}}},
        {"unreadable: nothing opened, nothing polled",
         Silent(),
         Ack(),
         Ack(),
         {Phase::ReadMaster},
         {},
         Outcome::NoReply},
        {"open refused: nothing polled",
         Ack({0}),
         Nak(),
         Ack(),
         {Phase::ReadMaster, Phase::OpenMaster},
         {{1}},
         Outcome::Ok,
         Outcome::Refused},
        {"restore refused: said so",
         Ack({0}),
         Ack(),
         Nak(),
         {Phase::ReadMaster, Phase::OpenMaster, Phase::Poll, Phase::Restore},
         {{1}, {0}},
         Outcome::Ok,
         Outcome::Ok,
         Outcome::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        on(227, c.read);
        on(228, [&c](const Bytes& d) { return d.at(0) == 1 ? c.open : c.restore; });
        on(229, Ack({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        AcceptorWatch watch(coins, {true, EscrowChoice::Hold});
        EXPECT_EQ(RunWatch(watch, 1), c.ran);
        EXPECT_TRUE(watch.done());
        std::vector<Bytes> written;
        for (const Request& r : requests)
            if (r.header == 228) written.push_back(r.data);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(watch.report().masterRead, c.masterRead);
        EXPECT_EQ(watch.report().masterOpen, c.masterOpen);
        EXPECT_EQ(watch.report().failedToStart(), c.masterRead != Outcome::Ok || c.masterOpen != Outcome::Ok);
        EXPECT_EQ(watch.report().restore, c.restored);
    }
}

TEST_F(AcceptorWatchTest, WithoutOpeningTheMasterInhibitOnlyPolls) {
    on(229, Ack({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    AcceptorWatch watch(coins);
    EXPECT_EQ(RunWatch(watch, 2), (std::vector<Phase>{Phase::Poll, Phase::Poll}));
    EXPECT_EQ(headers(), (std::vector<std::uint8_t>{229, 229}));
}

TEST_F(AcceptorWatchTest, EscrowedBillsRoutedByTheChoice) {
    struct Case {
        EscrowChoice choice;
        std::vector<Bytes> routes;  // the data of each 154 sent
    };
    const Case cases[] = {
        {EscrowChoice::Accept, {{1}}},
        {EscrowChoice::Return, {{0}}},
        {EscrowChoice::Hold, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.choice));
        requests.clear();
        Bytes buffer{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        on(159, [&](const Bytes&) { return Ack(buffer); });
        on(154, Ack());
        BillValidator validator(link, kAddress);
        AcceptorWatch watch(validator, {false, c.choice});
        watch.step();                                // the baseline
        buffer = {2, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0};  // type 4 held in escrow
        const auto poll = watch.step();
        ASSERT_TRUE(poll.poll);
        ASSERT_EQ(poll.poll->events.size(), 1u);
        // The route owed goes out even when the watch is stopped right after the poll.
        watch.stop();
        std::vector<AcceptorWatch::StepResult> routes;
        while (!watch.done()) routes.push_back(watch.step());
        std::vector<Bytes> sent;
        for (const Request& r : requests)
            if (r.header == 154) sent.push_back(r.data);
        EXPECT_EQ(sent, c.routes);
        ASSERT_EQ(routes.size(), c.routes.size());
        if (!routes.empty()) {
            EXPECT_EQ(routes[0].phase, Phase::Route);
            ASSERT_TRUE(routes[0].route && routes[0].routed);
            EXPECT_TRUE(routes[0].route->routed());
            EXPECT_EQ(routes[0].routed->channel, 4);
        }
    }
}

TEST_F(AcceptorWatchTest, ARefusedRouteIsReportedAndPollingGoesOn) {
    Bytes buffer{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    on(159, [&](const Bytes&) { return Ack(buffer); });
    on(154, Ack({255}));
    AcceptorWatch watch(bills, {false, EscrowChoice::Accept});
    watch.step();
    buffer = {2, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    watch.step();
    const auto route = watch.step();
    ASSERT_TRUE(route.route);
    EXPECT_EQ(route.route->error, "failed to route");
    EXPECT_EQ(watch.phase(), Phase::Poll);
}

}  // namespace
}  // namespace devices
