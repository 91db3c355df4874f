#include "devices/MonetaryId.h"

#include <algorithm>
#include <cctype>

namespace devices {

namespace {

bool Blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || c == ' ' || c == '\0'; });
}

// The multiplier a coin value letter stands for, or 0 for a character that is not one.
double Multiplier(char c) {
    switch (c) {
        case '.':
            return 1;
        case 'm':
            return 0.001;
        case 'K':
            return 1e3;
        case 'M':
            return 1e6;
        case 'G':
            return 1e9;
        default:
            return 0;
    }
}

// Digits with at most one point-and-multiplier character among them.
std::optional<double> ValueOf(std::string_view chars, bool lettersAllowed) {
    double whole = 0, fraction = 0, scale = 1, multiplier = 1;
    bool point = false, digits = false;
    for (const char c : chars) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits = true;
            if (point) {
                scale /= 10;
                fraction += (c - '0') * scale;
            } else {
                whole = whole * 10 + (c - '0');
            }
            continue;
        }
        if (!lettersAllowed || point || Multiplier(c) == 0) return std::nullopt;
        point = true;
        multiplier = Multiplier(c);
    }
    if (!digits) return std::nullopt;
    return (whole + fraction) * multiplier;
}

MonetaryId Parse(std::string_view text, std::size_t valueChars, bool lettersAllowed) {
    MonetaryId id;
    id.text = std::string(text);
    if (Blank(text)) return id;
    id.programmed = true;
    id.country = std::string(text.substr(0, std::min<std::size_t>(2, text.size())));
    if (text.size() >= 2 + valueChars + 1) id.issue = text[2 + valueChars];
    if (text.size() >= 2 + valueChars) id.value = ValueOf(text.substr(2, valueChars), lettersAllowed);
    return id;
}

}  // namespace

MonetaryId ParseCoinId(std::string_view text) {
    MonetaryId id = Parse(text, 3, true);
    id.amount = CoinAmount(text);
    return id;
}

MonetaryId ParseBillId(std::string_view text) {
    return Parse(text, 4, false);
}

}  // namespace devices
