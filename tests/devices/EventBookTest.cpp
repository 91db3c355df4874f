#include <gtest/gtest.h>

#include <vector>

#include "devices/DeviceNames.h"
#include "devices/EventBook.h"
#include "devices/MonetaryId.h"
#include "devices/Totals.h"

namespace devices {
namespace {

using Bytes = std::vector<std::uint8_t>;
struct Pair {
    std::uint8_t a, b;
};

// An event buffer: the counter, then up to five pairs newest first, zero-filled.
Bytes Buffer(std::uint8_t counter, std::vector<Pair> newestFirst = {}) {
    Bytes reply(kEventReplyLength, 0);
    reply[0] = counter;
    for (std::size_t i = 0; i < newestFirst.size() && i < 5; ++i) {
        reply[1 + 2 * i] = newestFirst[i].a;
        reply[2 + 2 * i] = newestFirst[i].b;
    }
    return reply;
}

// A coin buffer whose pair for counter value c holds channel c % 16 + 1, so each reported event
// shows which slot it was taken from.
Bytes Numbered(std::uint8_t counter) {
    std::vector<Pair> pairs;
    for (int age = 0; age < 5; ++age) {
        const int at = counter - age >= 1 ? counter - age : counter - age + 255;
        pairs.push_back({static_cast<std::uint8_t>(at % 16 + 1), 0});
    }
    return Buffer(counter, pairs);
}

struct Case {
    const char* name;
    std::vector<Bytes> before;  // replies taken first
    Bytes reply;
    std::vector<std::uint8_t> counters;  // the counters of the reported events, oldest first
    int lost = 0;
    bool reset = false;
    bool baseline = false;
    const char* malformed = nullptr;   // a part of the words, when the reply is malformed
    std::optional<std::uint8_t> last;  // the baseline afterwards
};

const Case kCases[] = {
    {"first read sets the baseline", {}, Numbered(7), {}, 0, false, true, nullptr, 7},
    {"first read of zero is no reset", {}, Buffer(0), {}, 0, false, true, nullptr, 0},
    {"one new", {Numbered(3)}, Numbered(4), {4}, 0, false, false, nullptr, 4},
    {"five new", {Numbered(3)}, Numbered(8), {4, 5, 6, 7, 8}, 0, false, false, nullptr, 8},
    {"wrap 254 to 2 skips 0", {Numbered(254)}, Numbered(2), {255, 1, 2}, 0, false, false, nullptr, 2},
    {"seven new: five kept, two lost",
     {Numbered(3)},
     Numbered(10),
     {6, 7, 8, 9, 10},
     2,
     false,
     false,
     nullptr,
     10},
    {"same counter: nothing new", {Numbered(9)}, Numbered(9), {}, 0, false, false, nullptr, 9},
    {"zero after non-zero: reset", {Numbered(9)}, Buffer(0), {}, 0, true, false, nullptr, 0},
    {"reset reported once", {Numbered(9), Buffer(0)}, Buffer(0), {}, 0, false, false, nullptr, 0},
    {"after a reset counting starts at 1",
     {Numbered(9), Buffer(0)},
     Numbered(2),
     {1, 2},
     0,
     false,
     false,
     nullptr,
     2},
    {"backwards: malformed, counting resumes there",
     {Numbered(100)},
     Numbered(50),
     {},
     0,
     false,
     false,
     "went back from 100 to 50",
     50},
    {"... and the next read counts from it",
     {Numbered(100), Numbered(50)},
     Numbered(51),
     {51},
     0,
     false,
     false,
     nullptr,
     51},
    {"short reply keeps the baseline",
     {Numbered(5)},
     Bytes{9, 1, 0, 2, 0, 3, 0, 4, 0, 5},
     {},
     0,
     false,
     false,
     "10 bytes",
     5},
    {"short reply then the events since the last good one",
     {Numbered(5), Bytes{6}},
     Numbered(7),
     {6, 7},
     0,
     false,
     false,
     nullptr,
     7},
    {"channel above 16", {Numbered(5)}, Buffer(7, {{17, 0}, {4, 1}}), {6}, 0, false, false, "channel 17", 7},
};

TEST(EventBook, Bookkeeping) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EventBook book(EventSource::Coins);
        for (const Bytes& reply : c.before) book.take(reply);
        const PollResult r = book.take(c.reply);
        std::vector<std::uint8_t> counters;
        for (const DeviceEvent& e : r.events) {
            counters.push_back(e.counter);
            // Every numbered slot names its own counter: the pair came from the right place.
            if (!c.malformed) {
                EXPECT_EQ(e.channel, e.counter % 16 + 1);
            }
        }
        EXPECT_EQ(counters, c.counters);
        EXPECT_EQ(r.lost, c.lost);
        EXPECT_EQ(r.reset, c.reset);
        EXPECT_EQ(r.baseline, c.baseline);
        if (c.malformed) {
            ASSERT_TRUE(r.malformed);
            EXPECT_NE(r.malformed->find(c.malformed), std::string::npos) << *r.malformed;
        } else {
            EXPECT_FALSE(r.malformed) << *r.malformed;
        }
        EXPECT_EQ(book.last(), c.last);
    }
}

TEST(EventBook, TheFirstReadListsWhatTheBufferAlreadyHeld) {
    struct Case {
        const char* name;
        Bytes reply;
        std::vector<std::uint8_t> counters;  // of the buffered events, oldest first
    };
    const Case cases[] = {
        {"counter 0: nothing since power-up", Buffer(0, {{1, 1}, {2, 1}}), {}},
        {"counter 2: only two places filled", Buffer(2, {{3, 1}, {4, 1}, {5, 1}}), {1, 2}},
        {"counter 9: all five", Numbered(9), {5, 6, 7, 8, 9}},
        {"a coin null event is no event", Buffer(3, {{6, 1}, {0, 0}, {7, 1}}), {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventBook book(EventSource::Coins);
        const PollResult r = book.take(c.reply);
        EXPECT_TRUE(r.baseline);
        EXPECT_TRUE(r.events.empty());  // never counted
        std::vector<std::uint8_t> counters;
        for (const DeviceEvent& e : r.buffered) counters.push_back(e.counter);
        EXPECT_EQ(counters, c.counters);
    }
    // Only the first read lists them.
    EventBook book(EventSource::Coins);
    book.take(Numbered(9));
    EXPECT_TRUE(book.take(Numbered(10)).buffered.empty());
}

TEST(EventBook, CoinResultsInWords) {
    EventBook book(EventSource::Coins);
    book.take(Buffer(1));
    // Newest first: inhibited coin type 3, unknown 99, null event, coin going backwards, coin ch 2.
    const PollResult r = book.take(Buffer(6, {{0, 130}, {0, 99}, {0, 0}, {0, 17}, {2, 3}}));
    ASSERT_EQ(r.events.size(), 4u);
    EXPECT_EQ(r.ignored, 1);
    EXPECT_EQ(r.events[0].kind, EventKind::Coin);
    EXPECT_EQ(r.events[0].channel, 2);
    EXPECT_EQ(r.events[0].path, 3);
    EXPECT_EQ(r.events[1].kind, EventKind::Error);
    EXPECT_EQ(r.events[1].name, "coin going backwards");
    EXPECT_EQ(r.events[2].name, "error 99");
    EXPECT_EQ(r.events[3].name, "inhibited coin type 3");
    EXPECT_EQ(CoinErrorName(159), "inhibited coin type 32");
    EXPECT_EQ(CoinErrorName(160), "error 160");
}

TEST(EventBook, BillResultsByClass) {
    EventBook book(EventSource::Bills);
    book.take(Buffer(1));
    const PollResult r = book.take(Buffer(6, {{0, 99}, {0, 13}, {0, 8}, {3, 0}, {3, 1}}));
    ASSERT_EQ(r.events.size(), 5u);
    EXPECT_EQ(r.events[0].kind, EventKind::Escrow);
    EXPECT_EQ(r.events[1].kind, EventKind::Bill);
    EXPECT_EQ(r.events[1].channel, 3);
    EXPECT_EQ(r.events[2].kind, EventKind::Fraud);
    EXPECT_EQ(r.events[2].name, "bill pulled backwards");
    EXPECT_EQ(r.events[3].kind, EventKind::Fatal);
    EXPECT_EQ(r.events[3].name, "stacker faulty");
    EXPECT_EQ(r.events[4].name, "event 99");
    // Master inhibit active is a real bill event, not a null one.
    EXPECT_EQ(book.take(Buffer(7, {{0, 0}})).events.at(0).kind, EventKind::Status);
    const PollResult bad = book.take(Buffer(8, {{4, 7}}));
    EXPECT_TRUE(bad.events.empty());
    ASSERT_TRUE(bad.malformed);
    EXPECT_NE(bad.malformed->find("bill type 4 with 7"), std::string::npos);
}

TEST(DeviceNames, SelfCheckAndHopperFlags) {
    EXPECT_EQ(FaultName(0), "OK");
    EXPECT_EQ(FaultName(34), "temperature outside operating limits");
    EXPECT_EQ(FaultName(200), "fault 200");
    EXPECT_EQ(HopperFlagNames({0x81, 0x00, 0x21}),
              (std::vector<std::string>{"absolute maximum current exceeded", "payout disabled",
                                        "power down during payout", "register 3 bit 5"}));
}

TEST(MonetaryId, CoinAndBillIds) {
    struct IdCase {
        bool bill;
        const char* text;
        bool programmed;
        const char* country;
        std::optional<double> value;
        char issue;
    };
    const IdCase cases[] = {
        {false, "EU200A", true, "EU", 200, 'A'},          {false, "GB2K5B", true, "GB", 2500, 'B'},
        {false, "EU.50A", true, "EU", 0.5, 'A'},          {false, "XX1M0A", true, "XX", 1e6, 'A'},
        {false, "TKABCA", true, "TK", std::nullopt, 'A'}, {false, "EU2..A", true, "EU", std::nullopt, 'A'},
        {false, "......", false, "", std::nullopt, 0},    {false, "      ", false, "", std::nullopt, 0},
        {false, "", false, "", std::nullopt, 0},          {true, "EU0020A", true, "EU", 20, 'A'},
        {true, "EU00.5A", true, "EU", std::nullopt, 'A'}, {true, ".......", false, "", std::nullopt, 0},
        {true, "EU", true, "EU", std::nullopt, 0},
    };
    for (const IdCase& c : cases) {
        SCOPED_TRACE(c.text);
        const MonetaryId id = c.bill ? ParseBillId(c.text) : ParseCoinId(c.text);
        EXPECT_EQ(id.programmed, c.programmed);
        EXPECT_EQ(id.country, c.country);
        EXPECT_EQ(id.value, c.value);
        EXPECT_EQ(id.issue, c.issue);
    }
}

TEST(Totals, PerCoinAndPerCurrency) {
    Totals totals;
    auto coin = [](std::uint8_t channel, const char* id) {
        DeviceEvent e;
        e.kind = EventKind::Coin;
        e.channel = channel;
        if (id) e.id = ParseCoinId(id);
        return e;
    };
    EXPECT_TRUE(totals.add(coin(1, "EU200A")));
    EXPECT_TRUE(totals.add(coin(2, "EU050A")));
    EXPECT_TRUE(totals.add(coin(1, "EU200A")));
    EXPECT_TRUE(totals.add(coin(5, nullptr)));
    EXPECT_TRUE(totals.add(coin(6, "DE2..A")));  // a euro coin whose value code does not read
    DeviceEvent error;
    error.kind = EventKind::Error;
    EXPECT_FALSE(totals.add(error));
    ASSERT_EQ(totals.perId().size(), 4u);
    EXPECT_EQ(totals.perId()[0].count, 2);
    EXPECT_EQ(totals.perId()[0].amount->text(), "2.00");  // each one's
    EXPECT_EQ(totals.perId()[2].id, "channel 5");
    const auto currencies = totals.perCurrency();
    ASSERT_EQ(currencies.size(), 2u);
    // Coins of the euro and of a euro country are one currency.
    EXPECT_EQ(currencies[0].currency, "EUR");
    EXPECT_EQ(currencies[0].count, 4);
    EXPECT_DOUBLE_EQ(currencies[0].value, 450);
    ASSERT_TRUE(currencies[0].amount);
    EXPECT_EQ(currencies[0].amount->text(), "4.50");
    EXPECT_EQ(currencies[0].unpriced, 1);
    EXPECT_EQ(currencies[1].unvalued, 1);
    EXPECT_FALSE(currencies[1].amount);
    EXPECT_EQ(totals.credits(), 5);
}

}  // namespace
}  // namespace devices
