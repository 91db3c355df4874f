// "posalji": the picture logged in Memo2 and sent to the display in the selected layout.
#include "cctalk/Frame.h"
#include "widgets/IntConversion.h"
#include "tests/display/DisplayPageFixture.h"

namespace {

using display::Layout;

TEST_F(DisplayPageTest, DarkPictureToTheDisplayAt100) {
    ASSERT_TRUE(page().Button6->isEnabled());
    SelectRow(3);
    page().Button6->click();
    EXPECT_EQ(memo(), QStringLiteral("100 16 1 233 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], FrameFor({}, Layout::B, 100));
    EXPECT_EQ(displayPicture(), Bytes(16, 0));
    EXPECT_EQ(tester().LastStatus(), cctalk::lsAck);
    EXPECT_EQ(form->state().DisplayBytes, display::DisplayBytesArray{});
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(DisplayPageTest, PictureInTheLayoutOfEachRow) {
    Press(0);
    Press(48);
    Press(127);
    const display::Picture picture = Lit({0, 48, 127});
    struct Case {
        int row;
        bool rotated;
        Layout layout;
    };
    // Rotacija changes row 4 only, and each send looks at it afresh.
    const Case cases[] = {{2, true, Layout::A},  {3, false, Layout::B},       {4, true, Layout::CRotated},
                          {4, false, Layout::C}, {4, true, Layout::CRotated}, {5, true, Layout::D}};
    for (const Case& c : cases) {
        frames.clear();
        SelectRow(c.row);
        page().Rotacija->setChecked(c.rotated);
        page().Button6->click();
        ASSERT_EQ(frames.size(), 1u) << c.row;
        EXPECT_EQ(frames[0], FrameFor(picture, c.layout, 100)) << c.row << " " << c.rotated;
        EXPECT_EQ(tester().LastStatus(), cctalk::lsAck) << c.row;
        EXPECT_EQ(displayPicture().size(), display::SendingOrder(c.layout).size());
    }
    EXPECT_EQ(form->state().DisplayBytes, display::BuildDisplayBytes(picture, Layout::D));
}

TEST_F(DisplayPageTest, AddressKeepsItsLow8Bits) {
    SelectRow(5);
    page().Edit6->setText(QStringLiteral("300"));
    page().Button6->click();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][0], 44);
    EXPECT_TRUE(memo().startsWith(QStringLiteral("44 10 1 233 ")));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(DisplayPageTest, RejectedAddressSendsNothingAndKeepsTheLog) {
    SelectRow(3);
    page().Button6->click();
    const QString earlier = memo();
    frames.clear();
    for (const char* text : {"abc", "", "1 00", "0x64"}) {
        errors.clear();
        page().Edit6->setText(QLatin1String(text));
        page().Button6->click();
        EXPECT_EQ(errors, QStringList{InvalidIntegerText(QLatin1String(text))}) << text;
        EXPECT_EQ(memo(), earlier) << text;
    }
    EXPECT_TRUE(frames.empty());
}

// Display types without a frame layout, and no type chosen: nothing goes out, and the log says why.
TEST_F(DisplayPageTest, NoLayoutSendsNothing) {
    for (int row : {-1, 0, 1}) {
        page().Memo2->setPlainText(QStringLiteral("Memo2"));
        SelectRow(row);
        if (row < 0) page().DisplaySelect->clearSelection();
        page().Edit6->setText(QStringLiteral("not looked at"));
        page().Button6->click();
        EXPECT_EQ(memo(), DisplayTester::kNoLayoutText) << row;
    }
    EXPECT_TRUE(frames.empty());
    EXPECT_TRUE(errors.isEmpty());
}

// A display that does not answer is not this page's to report.
TEST_F(DisplayPageTest, SilentDisplayIsNotReported) {
    silent = true;
    SelectRow(3);
    page().Button6->click();
    EXPECT_EQ(frames.size(), 1u);
    EXPECT_EQ(memo(), QStringLiteral("100 16 1 233 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "));
    EXPECT_NE(tester().LastStatus(), cctalk::lsAck);
    EXPECT_TRUE(errors.isEmpty());
}

}  // namespace
