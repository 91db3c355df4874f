#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "traffic/TrafficStore.h"

namespace traffic {

// Which rows a traffic view shows. An address shows a row whose source or destination it is; a header
// shows the requests with that header and the rows that belong to them (replies, unanswered).
struct TrafficFilter {
    std::optional<int> address;
    std::optional<int> header;
    bool hideSimplePolls = false;  // requests with header 254 and the ACKs to them

    bool showsAll() const { return !address && !header && !hideSimplePolls; }
    bool accepts(const TrafficRow& row) const;

    // A field's number 0..255; empty or anything else is no condition.
    static std::optional<int> ParseField(const std::string& text);
};

// The numbers of the rows in [from, store.endSeq()) that filter accepts, in order.
void FilterRows(const TrafficStore& store, const TrafficFilter& filter, std::uint64_t from,
                std::vector<std::uint64_t>& out);

}  // namespace traffic
