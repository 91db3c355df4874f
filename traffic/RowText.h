#pragma once

#include <cstdint>
#include <string>

#include "traffic/TrafficStore.h"

namespace traffic {

enum class Column { Number, Time, Sent, Route, Header, Data, Checksum, State, Answers, Count };

// The column titles, in Column order.
const char* ColumnTitle(Column column);

// What a row's failure is, in a word: "NAK", "BUSY", "bad", "partial", "unanswered", "echo";
// "skipped" for bytes passed over, which are line noise too; empty for a row that is no failure.
std::string StateWord(const TrafficRow& row);
bool IsFailure(const TrafficRow& row);

// The text of one cell; seq is the row's number.
std::string CellText(const RowRef& ref, std::uint64_t seq, Column column);

}  // namespace traffic
