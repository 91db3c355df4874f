// Editing the picture on the page: the group buttons and presses on single elements.
#include "tests/display/DisplayPageFixture.h"

namespace {

display::Picture Range(int first, int last) {
    display::Picture picture;
    for (int i = first; i <= last; ++i) picture.set(static_cast<std::size_t>(i));
    return picture;
}

TEST_F(DisplayPageTest, EditingButtons) {
    // Button numbers: 7.."Cifra 1", 13.."sijalice 1", 23 "ugasi", 24 "upali", 25 "invertuj".
    struct Case {
        const char* name;
        std::vector<int> buttons;
        display::Picture expected;
    };
    const Case cases[] = {
        {"Cifra 1 twice brings digit 1 back", {7, 7}, Lit({3, 50})},
        {"upali then Cifra 2: digit 2 dark, all else lit", {24, 8}, ~Range(8, 15)},
        {"invertuj with digit 1 lit", {7, 25}, ~(Range(0, 7) ^ Lit({3, 50}))},
        {"Cifra 6, sijalice 1 and 10",
         {12, 13, 22},
         Lit({3, 50}) ^ Range(40, 47) ^ Range(48, 55) ^ Range(120, 127)},
        {"ugasi after upali", {24, 23}, {}},
    };
    for (const Case& c : cases) {
        Click(23);
        Press(3);
        Press(50);
        for (int b : c.buttons) Click(b);
        EXPECT_EQ(Shown(), c.expected) << c.name;
    }
    EXPECT_TRUE(frames.empty()) << "editing sends nothing";
}

// Any button, with or without keys, inverts the pressed element alone; each press of a double
// click counts.
TEST_F(DisplayPageTest, PressesOnTheDecimalPointOfDigit6) {
    Press(47);
    Release(47);
    EXPECT_EQ(Shown(), Lit({47}));
    Press(47, Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(Shown(), display::Picture{});
    Press(47, Qt::MiddleButton, Qt::AltModifier);
    EXPECT_EQ(Shown(), Lit({47}));

    // A double click as the window system delivers it: press, release, double-click press, release.
    Press(47);
    Release(47);
    Press(47, Qt::LeftButton, Qt::NoModifier, QEvent::MouseButtonDblClick);
    Release(47);
    EXPECT_EQ(Shown(), Lit({47}));
    EXPECT_TRUE(frames.empty());
}

}  // namespace
