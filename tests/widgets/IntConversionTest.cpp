#include <gtest/gtest.h>

#include <QStringList>
#include <optional>

#include "widgets/ErrorReport.h"
#include "widgets/IntConversion.h"

namespace {

struct ConversionCase {
    const char* text;
    std::optional<std::int32_t> value;  // nullopt: rejected
};

class IntConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(IntConversion, AcceptsSignedDecimalInt32Only) {
    const ConversionCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    std::int32_t value = -7;
    EXPECT_EQ(TryStrToInt(text, value), c.value.has_value());
    if (c.value) {
        EXPECT_EQ(value, *c.value);
        EXPECT_EQ(StrToInt(text), *c.value);
        EXPECT_EQ(StrToByte(text), static_cast<std::uint8_t>(*c.value & 0xFF));
        EXPECT_EQ(StrToWord(text), static_cast<std::uint16_t>(*c.value & 0xFFFF));
    } else {
        EXPECT_EQ(value, -7) << "a rejected text leaves the output alone";
        try {
            StrToByte(text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const OperationError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, IntConversion,
    ::testing::Values(ConversionCase{"300", 300}, ConversionCase{"-1", -1}, ConversionCase{"0", 0},
                      ConversionCase{"+5", 5}, ConversionCase{"007", 7},
                      ConversionCase{"2147483647", INT32_MAX}, ConversionCase{"-2147483648", INT32_MIN},
                      ConversionCase{"2147483648", std::nullopt}, ConversionCase{"-2147483649", std::nullopt},
                      ConversionCase{"99999999999", std::nullopt}, ConversionCase{"abc", std::nullopt},
                      ConversionCase{"", std::nullopt}, ConversionCase{" 1x", std::nullopt},
                      ConversionCase{" 1", std::nullopt}, ConversionCase{"1 ", std::nullopt},
                      ConversionCase{"-", std::nullopt}, ConversionCase{"+", std::nullopt},
                      ConversionCase{"0x10", std::nullopt}, ConversionCase{"1,2", std::nullopt},
                      ConversionCase{"\xd9\xa3", std::nullopt}));  // an Arabic-Indic digit

TEST(IntConversionLowBits, KeepsLowBitsOfTheValue) {
    EXPECT_EQ(StrToByte("300"), 44);
    EXPECT_EQ(StrToByte("-1"), 255);
    EXPECT_EQ(StrToByte("256"), 0);
    EXPECT_EQ(StrToWord("-1"), 65535);
    EXPECT_EQ(StrToWord("70000"), 4464);
    EXPECT_EQ(StrToWord("65536"), 0);
}

TEST(ErrorReportTest, RejectedConversionStopsTheHandlerAndIsReportedOnce) {
    ErrorReport report;
    QStringList reports;
    report.setRecorder([&](const QString& message) { reports << message; });
    std::vector<int> done;
    const bool ok = RunReported(report, [&] {
        done.push_back(StrToByte("12"));
        done.push_back(StrToByte("1x"));
        done.push_back(StrToByte("13"));
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(done, std::vector<int>{12});
    EXPECT_EQ(reports, QStringList{"'1x' is not a valid integer value"});

    reports.clear();
    EXPECT_TRUE(RunReported(report, [&] { done.push_back(StrToByte("13")); }));
    EXPECT_TRUE(reports.isEmpty());
}

}  // namespace
