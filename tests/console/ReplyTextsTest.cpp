#include <gtest/gtest.h>

#include <QLocale>

#include "console/DigitRun.h"
#include "widgets/ErrorReport.h"
#include "console/ReplyTexts.h"

using namespace cctalk;

TEST(ReplyTexts, TestReplyBytesEachFollowedByABlank) {
    TestBuffer buffer{};
    EXPECT_EQ(TestReplyText(buffer), QString());
    buffer[0] = 3;
    buffer[1] = 1, buffer[2] = 2, buffer[3] = 3, buffer[4] = 99;
    EXPECT_EQ(TestReplyText(buffer), QStringLiteral("1 2 3 "));
    buffer.fill(7);
    buffer[0] = 255;
    EXPECT_EQ(TestReplyText(buffer).size(), 255 * 2);
}

TEST(ReplyTexts, AddressListShowsFirstByteAlwaysAndStopsAtZero) {
    AnswerBuffer answer{};
    EXPECT_EQ(AddressListText(answer), QStringLiteral(", 0"));
    answer[0] = 2, answer[1] = 3, answer[3] = 9;
    EXPECT_EQ(AddressListText(answer), QStringLiteral(", 2, 3"));
    answer.fill(1);  // no zero anywhere: the list ends with the buffer
    EXPECT_EQ(AddressListText(answer).count(QStringLiteral(", 1")), 256);
}

TEST(ReplyTexts, PollingPriorityByUnits) {
    const QChar point = QLocale::system().decimalPoint().at(0);
    const struct {
        std::uint8_t units, value;
        QString text;
    } cases[] = {
        {0, 9, QStringLiteral("  special value")},
        {1, 200, QStringLiteral("0") + point + QStringLiteral("2 seconds")},
        {1, 3, QStringLiteral("0") + point + QStringLiteral("003 seconds")},
        {2, 150, QStringLiteral("1") + point + QStringLiteral("5 seconds")},
        {2, 100, QStringLiteral("1 seconds")},
        {3, 10, QStringLiteral("10 seconds")},
        {4, 3, QStringLiteral("3 minutes")},
        {5, 1, QStringLiteral("1 hours")},
        {6, 2, QStringLiteral("2 days")},
        {7, 2, QStringLiteral("2 weeks")},
        {8, 2, QStringLiteral("2 months")},
        {9, 2, QStringLiteral("2 years")},
        {12, 7, QStringLiteral("7")},
        {255, 0, QStringLiteral("0")},
    };
    for (const auto& c : cases) EXPECT_EQ(PollingPriorityText(c.units, c.value), c.text) << int(c.units);
}

TEST(ReplyTexts, FractionTakesTheSeparatorButNotTheDigitsOfTheLocale) {
    const QLocale arabic(QLocale::Arabic, QLocale::Egypt), persian(QLocale::Persian, QLocale::Iran);
    const struct {
        double value;
        QLocale locale;
        QString text;
    } cases[] = {
        {0.2, QLocale::c(), QStringLiteral("0.2")},
        {0.003, QLocale(QLocale::German, QLocale::Germany), QStringLiteral("0,003")},
        {2.0, QLocale(QLocale::German, QLocale::Germany), QStringLiteral("2")},
        {1.5, arabic, QStringLiteral("1") + arabic.decimalPoint() + QStringLiteral("5")},
        {0.255, persian, QStringLiteral("0") + persian.decimalPoint() + QStringLiteral("255")},
    };
    for (const auto& c : cases) EXPECT_EQ(FractionText(c.value, c.locale), c.text) << c.value;
}

TEST(ReplyTexts, ByteListFirstValueAlwaysAtMost128) {
    TReplyData reply{};
    EXPECT_EQ(ByteListText(reply), QStringLiteral(" 0"));
    reply[0] = 2, reply[1] = 5, reply[2] = 7, reply[3] = 9;
    EXPECT_EQ(ByteListText(reply), QStringLiteral(" 5 7"));
    reply.fill(1);
    reply[0] = 200;
    EXPECT_EQ(ByteListText(reply).count(u'1'), 128);
}

TEST(ReplyTexts, FixedLayoutLines) {
    EXPECT_EQ(EventLineText({5, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}), QStringLiteral("IN5 3 0,0 0,0 0,0 0,0 0"));
    EXPECT_EQ(EventLineText({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}),
              QStringLiteral("IN1 2 3,4 5,6 7,8 9,10 11"));
    EXPECT_EQ(LevelSensorText(0x31), QStringLiteral("L lev sen stat= Veci sup  H lev sen stat= veci sup"));
    EXPECT_EQ(LevelSensorText(0),
              QStringLiteral("L lev sen stat= manji notsup  H lev sen stat= veci notsup"));
    EXPECT_EQ(LevelSensorText(0x02),
              QStringLiteral("L lev sen stat= manji notsup  H lev sen stat= manji notsup"));
    EXPECT_EQ(HopperLineText(12, 0, 5, 0),
              QStringLiteral("Dogadjaja=12  preostalo za isplatu0 isplaceno5 neisplaceno 0"));
    EXPECT_EQ(ButtonHexText({0x01, 0xA2, 0, 0, 0x0C, 0x3D, 0x5E, 0x8F}),
              QStringLiteral("01 A2 00 00 0C 3D 5E 8F "));
    EXPECT_EQ(VersionText(1 * 65536 + 4 * 256 + 2), QStringLiteral("verzija:1,4.2"));
    EXPECT_EQ(VersionText(0), QStringLiteral("verzija:0,0.0"));
    EXPECT_EQ(CountersText({1, 0, 4294967295u, 70000}), QStringLiteral("1 0 4294967295 70000"));
    EXPECT_EQ(InhibitStatusText(1, 128), QStringLiteral("Inhibit status: 1 128"));
}

TEST(ReplyTexts, StatusByteKnownValuesOnly) {
    EXPECT_EQ(StatusByteText(0), QStringLiteral("OK"));
    EXPECT_EQ(StatusByteText(1), QStringLiteral(" coin return mechanism activated"));
    EXPECT_EQ(StatusByteText(2), QStringLiteral(" Coin On String Mechanism Activated"));
    EXPECT_FALSE(StatusByteText(3).has_value());
}

TEST(ReplyTexts, AvailabilityReplacesByTypeAndAppendsSizes) {
    const QString before = QStringLiteral("before");
    EXPECT_EQ(AvailabilityText(before, 2, 8, 32, 8, 32),
              QStringLiteral("permanent limited use  read block8 byte32 erite block 8 byte32"));
    EXPECT_EQ(AvailabilityText(before, 0, 0, 0, 0, 0),
              QStringLiteral("volate lost on reset  read block0 byte0 erite block 0 byte0"));
    EXPECT_EQ(AvailabilityText(before, 1, 0, 0, 0, 0).left(19), QStringLiteral("volate lost on powe"));
    EXPECT_EQ(AvailabilityText(before, 3, 1, 2, 3, 4),
              QStringLiteral("permanent unlimited use  read block1 byte2 erite block 3 byte4"));
    EXPECT_EQ(AvailabilityText(before, 9, 1, 2, 3, 4),
              QStringLiteral("before  read block1 byte2 erite block 3 byte4"));
}

TEST(DigitRun, RunsOfDigitsAreTheEightSteps) {
    const struct {
        QString text;
        CounterSteps steps;
    } cases[] = {
        {QStringLiteral("5,10,15."), {5, 10, 15, 0, 0, 0, 0, 0}},
        {QStringLiteral("5 10-15."), {5, 10, 15, 0, 0, 0, 0, 0}},
        {QStringLiteral("5,,15."), {5, 0, 15, 0, 0, 0, 0, 0}},
        {QStringLiteral("300."), {44, 0, 0, 0, 0, 0, 0, 0}},
        {QStringLiteral("1,2.."), {1, 2, 0, 0, 0, 0, 0, 0}},
        {QStringLiteral("1,2,3,4,5,6,7,8,9,10."), {1, 2, 3, 4, 5, 6, 7, 8}},
        {QStringLiteral("1,2,3,4,5,6,7,8,x,99999999999999."), {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseDigitRun(c.text), c.steps) << c.text.toStdString();
}

TEST(DigitRun, RejectedRunsAndLongTexts) {
    EXPECT_THROW(ParseDigitRun(QStringLiteral(",5.")), OperationError);
    EXPECT_THROW(ParseDigitRun(QStringLiteral(".")), OperationError);
    EXPECT_THROW(ParseDigitRun(QStringLiteral("99999999999.")), OperationError);
    // Longer than 255 characters: processed whole, later fields dropped.
    QString text = QStringLiteral("7");
    for (int i = 0; i < 400; ++i) text += QStringLiteral(",1");
    EXPECT_EQ(ParseDigitRun(text + u'.'), (CounterSteps{7, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(ParseDigitRun(QString(300, u'1').prepend(QStringLiteral("1,2,3,4,5,6,7,8,")) + u'.'),
              (CounterSteps{1, 2, 3, 4, 5, 6, 7, 8}));
}
