#include <gtest/gtest.h>

#include "console/CommandList.h"
#include "widgets/ErrorReport.h"
#include "console/StatusText.h"

TEST(StatusText, FlagsInFixedOrderAndAckOnlyAlone) {
    const struct {
        std::uint16_t status;
        const char* text;
    } cases[] = {
        {0x00, "OK"},
        {0x20, "//  ACK"},
        {0x14, "//  Nema Eha -- neradi BUS//  Time Out"},
        {0x30, "//  Time Out"},
        {0xA0, "//  NevaljaAdresa"},
        {0x90, "//  Time Out//  NevaljaAdresa"},
        {0x0100, ""},
        {0x0120, ""},
        {0xFF,
         "//  NOT OK//  Zauzet//  Nema Eha -- neradi BUS//  CRC_NotOK//  Time Out//  NACK//  NevaljaAdresa"},
        {0x40, "//  NACK"},
        {0x0A, "//  Zauzet//  CRC_NotOK"},
    };
    for (const auto& c : cases) EXPECT_EQ(StatusText(c.status), QString::fromLatin1(c.text)) << c.status;
}

TEST(FieldOf, CommaSeparatedFieldsCountedFromOne) {
    const struct {
        const char* text;
        int n;
        const char* field;
    } cases[] = {
        {"4660,7", 1, "4660"}, {"4660,7", 2, "7"}, {"12,,34", 3, "34"}, {"12,,34", 2, ""},
        {"12", 2, ""},         {"12", 0, ""},      {"12", 1, "12"},     {" a b ,c", 1, " a b "},
        {",x", 1, ""},         {"a,b,", 3, ""},    {"", 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FieldOf(QString::fromLatin1(c.text), c.n), QString::fromLatin1(c.field))
            << c.text << " " << c.n;
}

TEST(FieldOf, TextsLongerThan255Characters) {
    const QString longField(1000, u'9');
    const QString text = QStringLiteral("1,") + longField + QStringLiteral(",3");
    EXPECT_EQ(FieldOf(text, 2), longField);
    EXPECT_EQ(FieldOf(text, 3), QStringLiteral("3"));
}

TEST(CommandList, FortyNineEntriesWithTheirHeaders) {
    const QStringList& entries = CommandEntries();
    ASSERT_EQ(entries.size(), 49);
    EXPECT_EQ(entries.first(), QStringLiteral("255 TEST"));
    EXPECT_EQ(entries.last(), QStringLiteral("001 Reset"));
    EXPECT_EQ(entries.indexOf(QStringLiteral("227 Request Master Inhibit Status")) + 1,
              entries.indexOf(QStringLiteral("228 Modify Master Inhibit Status")));
    EXPECT_EQ(HeaderOfEntry(QStringLiteral("031 Read El.Meh.Counter")), 31);
    EXPECT_EQ(HeaderOfEntry(QStringLiteral("100 Rucno poslana komanda")), 100);
    for (const QString& entry : entries) EXPECT_NO_THROW(HeaderOfEntry(entry)) << entry.toStdString();
    EXPECT_THROW(HeaderOfEntry(QStringLiteral("ab")), OperationError);
}
