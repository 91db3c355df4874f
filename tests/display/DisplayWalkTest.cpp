// The walk of "invertuj 1 - 1": one inverted element moved through the picture, a frame per step.
#include "widgets/IntConversion.h"
#include "tests/display/DisplayPageFixture.h"

namespace {

using display::Layout;

TEST_F(DisplayPageTest, WalkSends127FramesAndEndsOnElement127) {
    SelectRow(3);
    Press(0);  // the walk only ever darkens element 0
    Click(26);
    Click(26);  // a second press while it runs changes nothing
    ASSERT_TRUE(RunWalkToEnd());

    ASSERT_EQ(frames.size(), 127u);
    for (int k = 1; k <= 127; ++k)
        ASSERT_EQ(frames[static_cast<std::size_t>(k - 1)], FrameFor(Lit({k}), Layout::B, 100))
            << "step " << k;
    EXPECT_EQ(walkIndex(), 0);
    EXPECT_EQ(Shown(), Lit({127}));
    EXPECT_EQ(tester().LastStatus(), cctalk::lsAck);
    Bytes last(16, 0);
    last[15] = 0x80;
    EXPECT_EQ(displayPicture(), last);
    EXPECT_EQ(memo(), QStringLiteral("100 16 1 233 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 128 "));
    EXPECT_TRUE(errors.isEmpty());
}

// A rejected address ends the step after the element moved: the timer stays off and the next walk
// goes on from there.
TEST_F(DisplayPageTest, RejectedAddressStopsTheWalkWhereItIs) {
    SelectRow(5);
    page().Edit6->setText(QStringLiteral("sto"));
    Click(26);
    ASSERT_TRUE(RunWalkToEnd());
    EXPECT_EQ(errors, QStringList{InvalidIntegerText(QStringLiteral("sto"))});
    EXPECT_EQ(walkIndex(), 1);
    EXPECT_EQ(Shown(), Lit({1}));
    EXPECT_EQ(memo(), QStringLiteral("Memo2"));
    EXPECT_TRUE(frames.empty());

    page().Edit6->setText(QStringLiteral("100"));
    Click(26);
    ASSERT_TRUE(RunWalkToEnd());
    ASSERT_EQ(frames.size(), 126u);
    EXPECT_EQ(frames.front(), FrameFor(Lit({2}), Layout::D, 100));
    EXPECT_EQ(walkIndex(), 0);
    EXPECT_EQ(Shown(), Lit({127}));
}

// Cut short in its last step, a walk stands at 127 with that element inverted; the next one takes
// the element round to 0 and runs through the whole picture once more.
TEST_F(DisplayPageTest, WalkStandingAt127StartsOverFrom0) {
    SelectRow(3);
    walkIndex() = 126;
    Press(126);
    page().Edit6->setText(QStringLiteral("x"));
    Click(26);
    ASSERT_TRUE(RunWalkToEnd());
    ASSERT_EQ(walkIndex(), 127);
    ASSERT_EQ(Shown(), Lit({127}));

    page().Edit6->setText(QStringLiteral("100"));
    Click(26);
    ASSERT_TRUE(RunWalkToEnd());
    ASSERT_EQ(frames.size(), 128u);
    EXPECT_EQ(frames.front(), FrameFor(Lit({0}), Layout::B, 100));
    EXPECT_EQ(frames[1], FrameFor(Lit({1}), Layout::B, 100));
    EXPECT_EQ(frames.back(), FrameFor(Lit({127}), Layout::B, 100));
    EXPECT_EQ(walkIndex(), 0);
    EXPECT_EQ(Shown(), Lit({127}));
}

// The walk runs to its end whether or not anything can be sent or answered.
TEST_F(DisplayPageTest, WalkGoesOnWithoutLayoutOrAnswer) {
    struct Case {
        int row;
        bool silentDisplay;
        std::size_t frames;
        QString log;
    };
    const Case cases[] = {
        {0, false, 0, DisplayTester::kNoLayoutText},
        {4, true, 127, QStringLiteral("100 16 1 233 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 128 ")},
    };
    for (const Case& c : cases) {
        frames.clear();
        silent = c.silentDisplay;
        Click(23);
        SelectRow(c.row);
        Click(26);
        ASSERT_TRUE(RunWalkToEnd()) << c.row;
        EXPECT_EQ(frames.size(), c.frames) << c.row;
        EXPECT_EQ(walkIndex(), 0) << c.row;
        EXPECT_EQ(Shown(), Lit({127})) << c.row;
        EXPECT_EQ(memo(), c.log) << c.row;
    }
    EXPECT_TRUE(errors.isEmpty());
}

}  // namespace
