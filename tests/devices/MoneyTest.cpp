// Coin and bill IDs as money: the public value codes of coins, and bills with their country's
// scaling (156).
#include <gtest/gtest.h>

#include "devices/MonetaryId.h"
#include "devices/Money.h"

namespace devices {
namespace {

TEST(Money, IdsAsAmounts) {
    struct AmountCase {
        bool bill;
        const char* id;
        Scaling scaling;     // bills only
        const char* amount;  // nullptr: no amount
        const char* currency;
    };
    const AmountCase cases[] = {
        {false, "EU100A", {}, "1.00", "EUR"},
        {false, "EU005A", {}, "0.05", "EUR"},
        {false, "DE200A", {}, "2.00", "EUR"},
        {false, "GB2K5B", {}, "25.00", "GBP"},
        {false, "USM10A", {}, "1000.00", "USD"},
        {false, "JP500A", {}, "500", "JPY"},  // no minor unit
        // Fractions of the base unit keep the digits they need, no more.
        {false, "EU.50A", {}, "0.005", "EUR"},
        {false, "EU2.5A", {}, "0.025", "EUR"},
        {false, "EU5m0A", {}, "0.00005", "EUR"},
        {false, "TK025A", {}, nullptr, ""},  // a token's number is no value
        {false, "XX100A", {}, nullptr, ""},  // a country without a known currency
        {false, "EU2..A", {}, nullptr, ""},
        {false, "EU1K", {}, nullptr, ""},
        {false, "......", {}, nullptr, ""},
        {true, "EU0020A", {100, 2}, "20.00", "EUR"},
        {true, "EU0005A", {10, 2}, "0.50", "EUR"},
        {true, "GB0001A", {1, 2}, "0.01", "GBP"},
        {true, "BN9999A", {65535, 0}, "655284465", "BND"},
        {true, "EU1000A", {1000, 2}, "10000.00", "EUR"},
        {true, "XX0010A", {100, 2}, "10.00", "XX"},  // the validator's scaling names no currency
        {true, "EU0020A", {0, 0}, nullptr, ""},      // the country is unknown to the validator
        {true, "EU00.5A", {100, 2}, nullptr, ""},
        {true, ".......", {100, 2}, nullptr, ""},
    };
    for (const AmountCase& c : cases) {
        SCOPED_TRACE(c.id);
        const auto amount = c.bill ? BillAmount(c.id, c.scaling) : CoinAmount(c.id);
        ASSERT_EQ(amount.has_value(), c.amount != nullptr);
        if (!amount) continue;
        EXPECT_EQ(amount->text(), c.amount);
        EXPECT_EQ(amount->currency, c.currency);
    }
    // A coin ID carries its amount from the start.
    EXPECT_EQ(ParseCoinId("EU050A").amount->text(), "0.50");
}

TEST(Money, SumsKeepTheFinerPrecisionAndOneCurrency) {
    const Amount cents{"EUR", 115, 2}, fraction{"EUR", 5, 3}, pounds{"GBP", 100, 2};
    EXPECT_EQ(Add(cents, fraction)->text(), "1.155");
    EXPECT_EQ(Times(cents, 3)->text(), "3.45");
    EXPECT_FALSE(Add(cents, pounds));
    EXPECT_FALSE(Times(Amount{"EUR", INT64_MAX / 2, 2}, 3));
    EXPECT_EQ(CurrencyOf("EU"), "EUR");
    EXPECT_EQ(CurrencyOf("TK"), std::nullopt);
}

}  // namespace
}  // namespace devices
