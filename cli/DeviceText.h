#pragma once

#include <optional>
#include <string>
#include <vector>

#include "devices/EventBook.h"
#include "devices/MonetaryId.h"
#include "devices/Totals.h"

// How the device commands write what they found: plain lines for people, JSON for programs.
namespace cli {

// A number as JSON writes it: integers without a point, others with the digits they need.
std::string NumberText(double value);
template <class T>
std::string JsonOrNull(const std::optional<T>& value) {
    return value ? NumberText(static_cast<double>(*value)) : "null";
}
std::string JsonBool(std::optional<bool> value);

// "1.00 EUR".
std::string AmountText(const devices::Amount& amount);
// "EU200A  2.00 EUR" for a programmed ID with an amount, "EU0020A  20 EU" with a value code but no
// amount, the text alone without either, "-" unprogrammed.
std::string IdText(const devices::MonetaryId& id);
// "1.00" in quotes, or null.
std::string AmountJson(const std::optional<devices::Amount>& amount);
// "id":..,"value":..,"amount":..,"currency":.. for an ID (nulls for none or an unprogrammed one);
// value is the code's number, amount the decimal string in the currency.
std::string IdJsonFields(const std::optional<devices::MonetaryId>& id);

// One line per thing a poll reported, in the order it happened: on the first read "ready" and the
// events the buffer already held, then a reset, lost events, each new event, then what was
// malformed. timeS is when the poll's reply came.
std::vector<std::string> PollLines(const devices::PollResult& poll, double timeS, bool jsonl);

// The totals per coin or bill and per currency, as text lines or one JSON record.
std::string TotalsText(const devices::Totals& totals, const char* unit);
std::string TotalsJson(const devices::Totals& totals, const char* stopped);

// Seconds with millisecond digits, for the time column.
std::string Seconds(double s);

}  // namespace cli
