#include "traffic/TrafficFilter.h"

#include <charconv>

#include "cctalk/Header.h"

namespace traffic {

using cctalk::Header;
using cctalk::ToByte;

bool TrafficFilter::accepts(const TrafficRow& row) const {
    if (address && row.source != *address && row.destination != *address) return false;
    if (header && row.topic != *header) return false;
    if (hideSimplePolls) {
        const bool poll =
            row.kind() == cctalk::FrameKind::Request && row.header == ToByte(Header::SimplePoll);
        // A NAK or BUSY to a poll is a failure and stays.
        const bool answer = row.kind() == cctalk::FrameKind::Reply && (row.flags & kAnswersPoll) &&
                            row.header == ToByte(Header::Ack);
        if (poll || answer) return false;
    }
    return true;
}

std::optional<int> TrafficFilter::ParseField(const std::string& text) {
    const auto begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return std::nullopt;
    const auto end = text.find_last_not_of(' ') + 1;
    int value = -1;
    const auto [ptr, ec] = std::from_chars(text.data() + begin, text.data() + end, value);
    if (ec != std::errc() || ptr != text.data() + end || value < 0 || value > 255) return std::nullopt;
    return value;
}

void FilterRows(const TrafficStore& store, const TrafficFilter& filter, std::uint64_t from,
                std::vector<std::uint64_t>& out) {
    const std::uint64_t end = store.endSeq();
    for (std::uint64_t seq = std::max(from, store.firstSeq()); seq < end; ++seq)
        if (filter.accepts(store.row(seq).row)) out.push_back(seq);
}

}  // namespace traffic
