#include "devices/Money.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>

namespace devices {

namespace {

struct CurrencyRow {
    const char* country;
    const char* currency;
    int decimals;  // of the currency's base unit, in which coin value codes count
};

// Country codes of the public list with the ISO 4217 currency each pays in and that currency's minor
// units; tokens and countries not here have no amount.
constexpr CurrencyRow kCurrencies[] = {
    {"EU", "EUR", 2}, {"AD", "EUR", 2}, {"AT", "EUR", 2}, {"BE", "EUR", 2}, {"CY", "EUR", 2},
    {"DE", "EUR", 2}, {"EE", "EUR", 2}, {"ES", "EUR", 2}, {"FI", "EUR", 2}, {"FR", "EUR", 2},
    {"GR", "EUR", 2}, {"HR", "EUR", 2}, {"IE", "EUR", 2}, {"IT", "EUR", 2}, {"LT", "EUR", 2},
    {"LU", "EUR", 2}, {"LV", "EUR", 2}, {"MC", "EUR", 2}, {"ME", "EUR", 2}, {"MT", "EUR", 2},
    {"NL", "EUR", 2}, {"PT", "EUR", 2}, {"SI", "EUR", 2}, {"SK", "EUR", 2}, {"SM", "EUR", 2},
    {"VA", "EUR", 2}, {"GB", "GBP", 2}, {"US", "USD", 2}, {"CH", "CHF", 2}, {"LI", "CHF", 2},
    {"SE", "SEK", 2}, {"NO", "NOK", 2}, {"DK", "DKK", 2}, {"IS", "ISK", 0}, {"PL", "PLN", 2},
    {"CZ", "CZK", 2}, {"HU", "HUF", 2}, {"RO", "RON", 2}, {"BG", "BGN", 2}, {"RS", "RSD", 2},
    {"BA", "BAM", 2}, {"MK", "MKD", 2}, {"AL", "ALL", 2}, {"MD", "MDL", 2}, {"TR", "TRY", 2},
    {"IL", "ILS", 2}, {"RU", "RUB", 2}, {"UA", "UAH", 2}, {"AU", "AUD", 2}, {"NZ", "NZD", 2},
    {"CA", "CAD", 2}, {"MX", "MXN", 2}, {"BR", "BRL", 2}, {"AR", "ARS", 2}, {"ZA", "ZAR", 2},
    {"JP", "JPY", 0}, {"CN", "CNY", 2}, {"HK", "HKD", 2}, {"SG", "SGD", 2}, {"IN", "INR", 2},
    {"KR", "KRW", 0}, {"TH", "THB", 2}, {"MY", "MYR", 2}, {"BN", "BND", 2}, {"AE", "AED", 2},
    {"SA", "SAR", 2}, {"EG", "EGP", 2}, {"MA", "MAD", 2},
};

const CurrencyRow* RowOf(std::string_view country) {
    const auto it = std::find_if(std::begin(kCurrencies), std::end(kCurrencies),
                                 [&](const CurrencyRow& row) { return country == row.country; });
    return it == std::end(kCurrencies) ? nullptr : it;
}

constexpr std::int64_t kMaxUnits = std::numeric_limits<std::int64_t>::max() / 10;

// Multiplies by 10^n; false when it would overflow.
bool Scale(std::int64_t& units, int n) {
    for (; n > 0; --n) {
        if (units > kMaxUnits) return false;
        units *= 10;
    }
    return true;
}

// A number written as digits with at most one marker among them: value = units x 10^exponent.
struct Decimal {
    std::int64_t units = 0;
    int exponent = 0;
};

// The power of ten a coin value letter stands for where a decimal point would be.
std::optional<int> LetterPower(char c) {
    switch (c) {
        case '.':
            return 0;
        case 'm':
            return -3;
        case 'K':
            return 3;
        case 'M':
            return 6;
        case 'G':
            return 9;
        default:
            return std::nullopt;
    }
}

std::optional<Decimal> ReadValue(std::string_view chars, bool lettersAllowed) {
    Decimal d;
    bool marker = false, digits = false;
    int after = 0;  // digits after the marker
    for (const char c : chars) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits = true;
            d.units = d.units * 10 + (c - '0');
            if (marker) ++after;
            continue;
        }
        const auto power = LetterPower(c);
        if (!lettersAllowed || marker || !power) return std::nullopt;
        marker = true;
        d.exponent = *power;
    }
    if (!digits) return std::nullopt;
    d.exponent -= after;
    return d;
}

// units x 10^exponent of a currency with `decimals` places, shown with at least those places.
std::optional<Amount> Make(const std::string& currency, Decimal d, int decimals) {
    Amount amount{currency, d.units, decimals};
    const int shift = d.exponent;  // the value counts 10^-decimals units times 10^exponent
    if (shift >= 0) {
        if (!Scale(amount.units, shift)) return std::nullopt;
    } else {
        amount.decimals = decimals - shift;
        // Zeros past the currency's own places say nothing.
        while (amount.decimals > decimals && amount.units % 10 == 0) {
            amount.units /= 10;
            --amount.decimals;
        }
    }
    return amount;
}

bool Programmed(std::string_view id) {
    return !id.empty() &&
           !std::all_of(id.begin(), id.end(), [](char c) { return c == '.' || c == ' ' || c == '\0'; });
}

}  // namespace

std::string Amount::text() const {
    const bool negative = units < 0;
    std::string digits = std::to_string(negative ? -units : units);
    if (decimals > 0) {
        if (digits.size() <= static_cast<std::size_t>(decimals))
            digits.insert(0, decimals + 1 - digits.size(), '0');
        digits.insert(digits.size() - decimals, 1, '.');
    }
    return (negative ? "-" : "") + digits;
}

std::optional<std::string> CurrencyOf(std::string_view country) {
    const CurrencyRow* row = RowOf(country);
    if (!row) return std::nullopt;
    return std::string(row->currency);
}

std::optional<Amount> CoinAmount(std::string_view id) {
    if (id.size() < 5 || !Programmed(id)) return std::nullopt;
    const CurrencyRow* row = RowOf(id.substr(0, 2));
    if (!row) return std::nullopt;
    const auto value = ReadValue(id.substr(2, 3), true);
    if (!value) return std::nullopt;
    return Make(row->currency, *value, row->decimals);
}

std::optional<Amount> BillAmount(std::string_view id, const Scaling& scaling) {
    if (!scaling.known() || id.size() < 6 || !Programmed(id)) return std::nullopt;
    // The validator's scaling makes the amount; a country the table does not name keeps its code.
    const std::string country(id.substr(0, 2));
    auto value = ReadValue(id.substr(2, 4), false);
    if (!value) return std::nullopt;
    if (value->units > kMaxUnits / 65536) return std::nullopt;
    value->units *= scaling.factor;
    return Make(CurrencyOf(country).value_or(country), *value, scaling.decimals);
}

std::optional<Amount> Add(const Amount& a, const Amount& b) {
    if (a.currency != b.currency) return std::nullopt;
    Amount x = a, y = b;
    const int decimals = std::max(a.decimals, b.decimals);
    if (!Scale(x.units, decimals - x.decimals) || !Scale(y.units, decimals - y.decimals)) return std::nullopt;
    if (x.units > std::numeric_limits<std::int64_t>::max() - y.units) return std::nullopt;
    return Amount{a.currency, x.units + y.units, decimals};
}

std::optional<Amount> Times(const Amount& a, std::int64_t n) {
    if (n < 0 || (a.units != 0 && n > std::numeric_limits<std::int64_t>::max() / a.units))
        return std::nullopt;
    return Amount{a.currency, a.units * n, a.decimals};
}

}  // namespace devices
