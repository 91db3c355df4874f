#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "devices/Money.h"

namespace devices {

// A coin ID (184: two country characters, three value characters, an issue letter, "EU200A") or a
// bill ID (157: country, four value digits, issue letter, "EU0020A").
//
// The value is read in the ID's own units. Digits read as a number; in a coin's value one letter
// or a point may stand where the decimal point goes: '.' (2.5), 'm' x0.001, 'K' x1000, 'M' x10^6,
// 'G' x10^9 ("2K5" = 2500, ".50" = 0.5). Any other character leaves the value unknown.
// An ID of dots, blanks or zero bytes (or none) is "not programmed".
struct MonetaryId {
    std::string text;  // as received
    bool programmed = false;
    std::string country;  // the first two characters
    std::optional<double> value;
    char issue = 0;  // the character after the value; 0 when the ID is too short
    // What it is worth in its currency: a coin's from its value code alone, a bill's once its
    // validator's scaling for the country is known.
    std::optional<Amount> amount;
};

MonetaryId ParseCoinId(std::string_view text);
MonetaryId ParseBillId(std::string_view text);

}  // namespace devices
