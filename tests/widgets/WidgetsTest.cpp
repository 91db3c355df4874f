#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QRadioButton>
#include <tuple>
#include <vector>

#include "widgets/RadioGroup.h"
#include "widgets/Shape.h"

namespace {

TEST(ShapeTest, PublishesItsNameAndColours) {
    Shape shape(Shape::Kind::Circle, nullptr);
    shape.setObjectName("ChannelShape3");
    EXPECT_EQ(shape.accessibleName(), "ChannelShape3");
    EXPECT_EQ(shape.accessibleDescription(), "brush white, pen black");

    const struct {
        QColor brush, pen;
        const char* published;
    } cases[] = {
        {Qt::black, Qt::black, "brush black, pen black"},
        {Qt::yellow, Qt::red, "brush yellow, pen red"},
        {QColor(0, 255, 0), Qt::black, "brush lime, pen black"},
        {QColor(255, 255, 0), QColor(0x12, 0x34, 0x56), "brush yellow, pen #123456"},
    };
    for (const auto& c : cases) {
        shape.setBrush(c.brush);
        shape.setPen(c.pen);
        EXPECT_EQ(shape.accessibleDescription(), QString::fromLatin1(c.published));
        EXPECT_EQ(shape.brush(), c.brush);
        EXPECT_EQ(shape.pen(), c.pen);
    }
}

TEST(ShapeTest, ReportsEachPressWithButtonsModifiersAndDoubleClick) {
    Shape shape(Shape::Kind::Rectangle, nullptr);
    shape.resize(20, 20);
    using Press = std::tuple<Qt::MouseButton, Qt::MouseButtons, Qt::KeyboardModifiers, bool>;
    std::vector<Press> presses;
    QObject::connect(&shape, &Shape::pressed,
                     [&](Shape* sender, Qt::MouseButton button, Qt::MouseButtons held,
                         Qt::KeyboardModifiers mods, bool second) {
                         EXPECT_EQ(sender, &shape);
                         presses.emplace_back(button, held, mods, second);
                     });
    const auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
                          Qt::KeyboardModifiers mods) {
        QMouseEvent event(type, QPointF(5, 5), QPointF(5, 5), button, held, mods);
        QApplication::sendEvent(&shape, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton | Qt::LeftButton, Qt::ControlModifier);

    const std::vector<Press> expected = {
        {Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, false},
        {Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, true},
        {Qt::RightButton, Qt::RightButton | Qt::LeftButton, Qt::ControlModifier, false},
    };
    EXPECT_EQ(presses, expected);
}

TEST(RadioGroupTest, ChoosesClearsAndReportsClicks) {
    RadioGroup group("CCTalk - rucno", {"1.", "2.", "3."}, nullptr);
    EXPECT_EQ(group.title(), "CCTalk - rucno");
    EXPECT_EQ(group.count(), 3);
    EXPECT_EQ(group.itemIndex(), -1);

    std::vector<int> clicks;
    QObject::connect(&group, &RadioGroup::clicked, [&](int index) { clicks.push_back(index); });
    const QList<QRadioButton*> items = group.findChildren<QRadioButton*>();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[2]->text(), "3.");
    items[2]->click();
    items[2]->click();  // the chosen item again still reports
    EXPECT_EQ(group.itemIndex(), 2);
    EXPECT_EQ(clicks, (std::vector<int>{2, 2}));

    group.setItemIndex(0);
    EXPECT_EQ(group.itemIndex(), 0);
    EXPECT_EQ(clicks.size(), 2u) << "choosing in code is not a click";
    group.setItemIndex(-1);
    EXPECT_EQ(group.itemIndex(), -1);
    items[1]->click();
    EXPECT_EQ(group.itemIndex(), 1);
}

}  // namespace
