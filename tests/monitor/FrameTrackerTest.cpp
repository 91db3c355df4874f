// The monitor's frame tracker without a window: the memo text it produces from an empty memo.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "state/SharedData.h"
#include "monitor/FrameTracker.h"

namespace {

using Colour = MonitorText::Colour;

// Steps of a script besides bytes 0..255.
constexpr int kIdle = -1;  // a tick's read that found nothing
constexpr int kHide = -2;  // "ACTIV" goes down: nothing about frames is shown
constexpr int kShow = -3;  // "ACTIV" goes up

struct Case {
    const char* name;
    std::vector<int> script;
    std::string text;
    std::optional<Colour> colour;  // the last colour set, if any
    int frameState;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

std::vector<int> Idle(int n) {
    return std::vector<int>(static_cast<std::size_t>(n), kIdle);
}
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class FrameTrackerCases : public ::testing::TestWithParam<Case> {};

TEST_P(FrameTrackerCases, WritesTheMemoAsTheFramesGo) {
    const Case& c = GetParam();
    SharedData state;
    FrameTracker tracker(state);
    MonitorText out(true);
    bool shown = true;
    for (const int step : c.script) {
        if (step == kIdle)
            tracker.onNothingWaiting(10, out);
        else if (step == kHide || step == kShow)
            shown = step == kShow;
        else
            tracker.onByte(static_cast<std::uint8_t>(step), shown, out);
    }
    EXPECT_EQ(out.text(), c.text);
    EXPECT_EQ(out.colour(), c.colour);
    EXPECT_EQ(state.FrameState, c.frameState);
}

const std::vector<int> kMasterPoll{2, 0, 1, 254, 255};
const std::vector<int> kSlaveAck{1, 0, 2, 0, 253};

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameTrackerCases,
    ::testing::Values(
        Case{"MasterPoll", kMasterPoll, " 2 0 1 254 255     Master   > OK\n>>", Colour::Black, 0},
        Case{"SlaveAck", kSlaveAck, " 1 0 2 0 253     Slave   > OK\n>>", Colour::Black, 0},
        Case{"WrongChecksum",
             {2, 0, 1, 254, 254},
             " 2 0 1 254 254     Master   > NOT OK\n>>",
             Colour::Black,
             0},
        Case{"TwoFramesShareTheArrowLine", kMasterPoll + kSlaveAck,
             " 2 0 1 254 255     Master   > OK\n>> 1 0 2 0 253     Slave   > OK\n>>", Colour::Black, 0},
        // Length 3: the verdict waits for the eighth byte.
        Case{"LengthThreeSevenBytes", {2, 3, 1, 240, 7, 8, 9}, " 2 3 1 240 7 8 9", Colour::Red, 5},
        Case{"LengthThreeEightBytes",
             {2, 3, 1, 240, 7, 8, 9, 242},
             " 2 3 1 240 7 8 9 242     Master   > OK\n>>",
             Colour::Black,
             0},
        // A frame that stops after its header: six empty reads are not yet a time-out, seven are.
        Case{"SixIdleReadsKeepTheFrame", std::vector<int>{2, 0, 1, 254} + Idle(6), " 2 0 1 254", Colour::Red,
             5},
        Case{"SevenIdleReadsAbandonIt", std::vector<int>{2, 0, 1, 254} + Idle(7), " 2 0 1 254\n???????\n-",
             Colour::Red, 0},
        Case{"NextFrameFollowsTheDash", std::vector<int>{2, 0, 1, 254} + Idle(7) + kSlaveAck,
             " 2 0 1 254\n???????\n- 1 0 2 0 253     Slave   > OK\n>>", Colour::Black, 0},
        // A byte inside the frame starts the count of empty reads again.
        Case{"AByteRestartsTheSilence", std::vector<int>{2, 0} + Idle(6) + std::vector<int>{1} + Idle(6),
             " 2 0 1", Colour::Red, 3},
        Case{"SilenceBetweenFramesIsNothing", kMasterPoll + Idle(20), " 2 0 1 254 255     Master   > OK\n>>",
             Colour::Black, 0},
        // With "ACTIV" down the state advances but only time-out lines are written.
        Case{"HiddenFrameAdvancesSilently", std::vector<int>{kHide, 2, 0, 1}, "", std::nullopt, 3},
        Case{"HiddenTimeOutIsStillWritten", std::vector<int>{kHide, 2, 0, 1} + Idle(7), "???????\n-\n",
             std::nullopt, 0},
        // A frame begun while hidden and finished after: its direction is its own.
        Case{"DirectionSurvivesHiding", std::vector<int>{kHide, 2, 0, 1, kShow, 254, 255},
             " 254 255     Master   > OK\n>>", Colour::Black, 0}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The line rule on a memo whose text does not end in a line break.
TEST(MonitorText, AddLineBreaksOnlyWhereNeeded) {
    MonitorText out(false);
    out.addLine("???????");
    out.addLine("-");
    out.append(" 2");
    EXPECT_EQ(out.text(), "\n???????\n- 2");
    EXPECT_FALSE(out.atLineStart());

    MonitorText fresh(true);
    fresh.addLine(">>");
    EXPECT_EQ(fresh.text(), ">>\n");
    EXPECT_TRUE(fresh.atLineStart());
}

}  // namespace
