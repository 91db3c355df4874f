#include <gtest/gtest.h>

#include <set>

#include "widgets/ErrorReport.h"
#include "simulation/KeyEvents.h"
#include "simulation/MachineCycle.h"
#include "simulation/SimulationRandom.h"

using namespace simulation;

namespace {

TEST(KeyEvents, CodesMoveTheirKeyAndLampBitOnly) {
    struct Case {
        int code;
        std::uint8_t before, after;
        int pressed, released;
        bool memory;
    };
    const Case cases[] = {
        {9, 0x80, 0x81, 1, 0, true},     // key 1 down: bit 0, others kept
        {16, 0x00, 0x80, 8, 0, true},    // key 8 down: bit 7
        {137, 0x81, 0x80, 0, 1, false},  // key 1 up
        {144, 0xFF, 0x7F, 0, 8, false},  // key 8 up
        {9, 0x01, 0x01, 1, 0, true},     // a press of a lit key keeps it lit
        {1, 0x55, 0x55, 0, 0, true},     // 1..8: booked in memory, but no key of the panel
        {8, 0x55, 0x55, 0, 0, true},
        {17, 0x55, 0x55, 0, 0, false},  // the neighbours of both ranges
                                        // change nothing
        {20, 0x55, 0x55, 0, 0, false},
        {136, 0x55, 0x55, 0, 0, false},
        {145, 0x55, 0x55, 0, 0, false},
        {0, 0x55, 0x55, 0, 0, false},
        {255, 0x55, 0x55, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const auto code = static_cast<std::uint8_t>(c.code);
        const KeyEvent event = ClassifyKeyEvent(code);
        EXPECT_EQ(event.pressedKey, c.pressed);
        EXPECT_EQ(event.releasedKey, c.released);
        EXPECT_EQ(event.writesMemory, c.memory);
        EXPECT_EQ(LampByteAfter(c.before, code), c.after);
    }
}

TEST(KeyEvents, EventListIsTheReplysLengthCappedAt128) {
    cctalk::TReplyData reply{};
    for (int i = 1; i <= 128; ++i) reply[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    struct Case {
        std::uint8_t length;
        std::size_t events;
    };
    for (const Case c : {Case{0, 0}, Case{3, 3}, Case{128, 128}, Case{200, 128}, Case{255, 128}}) {
        SCOPED_TRACE(c.length);
        reply[0] = c.length;
        const std::vector<std::uint8_t> codes = EventCodes(reply);
        ASSERT_EQ(codes.size(), c.events);
        for (std::size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(codes[i], i + 1);
    }
}

TEST(SimulationRandom, EveryRunDrawsTheSameValuesEvenlyInRange) {
    SimulationRandom first, second;
    struct Range {
        int low, high;
    };
    for (const Range r : {Range{9, 16}, Range{137, 144}, Range{1, 254}}) {
        SCOPED_TRACE(r.low);
        std::set<int> seen;
        for (int i = 0; i < 5000; ++i) {
            const int value = first.draw(r.low, r.high);
            ASSERT_EQ(second.draw(r.low, r.high), value) << i;
            ASSERT_GE(value, r.low);
            ASSERT_LE(value, r.high);
            seen.insert(value);
        }
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(r.high - r.low + 1));
    }
}

TEST(MachineCyclePause, NegativeIsNoneHugeIsCutNonNumberThrows) {
    struct Case {
        const char* text;
        int ms;
    };
    for (const Case c : {Case{"0", 0}, Case{"150", 150}, Case{"-250", 0}, Case{"-2147483648", 0},
                         Case{"60000", 60000}, Case{"2147483647", MachineCycle::kLongestPauseMs}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MachineCycle::PauseMs(QLatin1String(c.text)), c.ms);
    }
    for (const char* text : {"", "1.5", "2147483648", " 5"})
        EXPECT_THROW(MachineCycle::PauseMs(QLatin1String(text)), OperationError) << text;
}

}  // namespace
