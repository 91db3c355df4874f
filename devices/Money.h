#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace devices {

// An exact amount of one currency: units / 10^decimals ("EUR", 115, 2 is 1.15 euros). Kept in whole
// units so that totals add up without the drift of binary fractions.
struct Amount {
    std::string currency;  // ISO 4217, "EUR"
    std::int64_t units = 0;
    int decimals = 0;

    // The decimal string: "1.00", "0.005", "2500.00".
    std::string text() const;
};

// The answer to 156 for one country: value code x factor counts the currency's smallest units,
// decimals places make the currency's unit of it. All zeros: the validator does not know the country.
struct Scaling {
    std::uint16_t factor = 0;
    std::uint8_t decimals = 0;
    bool known() const { return factor != 0; }
};

// The currency a two-letter country code pays in ("EU" and every euro country -> "EUR"), nullopt for
// one the table does not hold and for tokens ("TK").
std::optional<std::string> CurrencyOf(std::string_view country);

// A coin ID's amount: its three value characters count the base unit of the country's currency
// (cents for "EU"), letters and points as the public coin value codes use them ("EU100A" 1.00 EUR,
// "GB2K5A" 25.00 GBP, "EU5m0A" 0.00005 EUR). nullopt for a blank ID, a token, an unknown country or
// value characters that are no value code.
std::optional<Amount> CoinAmount(std::string_view id);

// A bill ID's amount: its four value digits x the country's scaling factor, with its decimal places
// ("EU0020A" with 100 and 2: 20.00 EUR; a country without a currency in the table is named by its
// code). nullopt without a known scaling, for a blank ID or value characters that are not digits.
std::optional<Amount> BillAmount(std::string_view id, const Scaling& scaling);

// The sum of two amounts of one currency, at the finer of their two precisions; nullopt for two
// currencies or a sum that does not fit.
std::optional<Amount> Add(const Amount& a, const Amount& b);
// n of an amount; nullopt for a product that does not fit.
std::optional<Amount> Times(const Amount& a, std::int64_t n);

}  // namespace devices
