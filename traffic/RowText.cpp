#include "traffic/RowText.h"

#include <cmath>
#include <cstdio>

#include "cctalk/Frame.h"
#include "cctalk/HeaderNames.h"

namespace traffic {

using cctalk::ChecksumVerdict;
using cctalk::FrameKind;

namespace {

std::string Number(long long n) {
    return std::to_string(n);
}

std::string Fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Timed by reads every stepMs, a latency is known only to that step: a request and reply heard in
// one read are "< step"; otherwise the figure is rounded to the step.
std::string LatencyText(double ms, int stepMs) {
    if (stepMs <= 0) return Fixed(ms, 1) + " ms";
    const long long steps = std::llround(ms / stepMs);
    if (steps == 0) return "< " + Number(stepMs) + " ms";
    return Number(steps * stepMs) + " ms";
}

bool Printable(std::span<const std::uint8_t> data) {
    if (data.size() < 2) return false;
    for (std::uint8_t b : data)
        if (b < 0x20 || b > 0x7E) return false;
    return true;
}
}  // namespace

const char* ColumnTitle(Column column) {
    // English, as every word of the core; the page shows them translated.
    static const char* const titles[] = {"#",    "Time",     "Sent",  "From -> to", "Header",
                                         "Data", "Checksum", "State", "Answers"};
    return titles[static_cast<int>(column)];
}

std::string StateWord(const TrafficRow& row) {
    if (row.flags & kEchoFailed) return "echo";
    switch (row.kind()) {
        case FrameKind::Partial:
            return "partial";
        case FrameKind::Skipped:
            return "skipped";
        case FrameKind::Unanswered:
            return "unanswered";
        default:
            break;
    }
    if (row.checksum() == ChecksumVerdict::Bad) return "bad";
    if (row.checksum() == ChecksumVerdict::Encrypted) return std::string(cctalk::VerdictText(row.checksum()));
    if (row.kind() == FrameKind::Reply && row.header == cctalk::kHeaderNak) return "NAK";
    if (row.kind() == FrameKind::Reply && row.header == cctalk::kHeaderBusy) return "BUSY";
    return {};
}

bool IsFailure(const TrafficRow& row) {
    return !StateWord(row).empty();
}

std::string CellText(const RowRef& ref, std::uint64_t seq, Column column) {
    const TrafficRow& row = ref.row;
    switch (column) {
        case Column::Number:
            return Number(static_cast<long long>(seq));
        case Column::Time:
            return Fixed(row.timeMs / 1000.0, 3);
        case Column::Sent:
            return (row.flags & kSent) ? "sent" : "";
        case Column::Route: {
            if (row.kind() == FrameKind::Partial || row.kind() == FrameKind::Skipped) return {};
            if (row.kind() == FrameKind::AddressAnswer) return Number(row.source) + " -> 1";
            const std::string from = row.source < 0 ? "?" : Number(row.source);
            return from + " -> " + (row.destination < 0 ? "?" : Number(row.destination));
        }
        case Column::Header: {
            if (row.kind() == FrameKind::AddressAnswer) return "address " + Number(row.source);
            if (row.header < 0) return {};
            const auto header = static_cast<std::uint8_t>(row.header);
            const std::string_view name = row.kind() == FrameKind::Reply
                                              ? cctalk::ReplyName(header, row.dataCount)
                                              : cctalk::HeaderName(header);
            return Number(row.header) + " " + std::string(name);
        }
        case Column::Data: {
            // A cut or skipped run has no frame to take data from: its bytes are what it holds.
            const bool raw = row.kind() == FrameKind::Partial || row.kind() == FrameKind::Skipped;
            // A PIN or an encryption code is never shown, answered or not, whole or cut short.
            if (!raw && row.kind() != FrameKind::Reply && cctalk::CarriesSecret(row.header) &&
                row.dataCount > 0)
                return "hidden";
            const auto data = raw ? ref.bytes() : ref.data();
            std::string text;
            text.reserve(data.size() * 3 + data.size() + 4);
            static const char hex[] = "0123456789ABCDEF";
            for (std::size_t i = 0; i < data.size(); ++i) {
                if (!text.empty()) text += ' ';
                if (raw && !cctalk::ShowableByte(data, i, false)) {
                    text += '*';
                    continue;
                }
                text += hex[data[i] >> 4];
                text += hex[data[i] & 15];
            }
            if (!raw && Printable(data)) {
                text += "  \"";
                text.append(data.begin(), data.end());
                text += '"';
            }
            return text;
        }
        case Column::Checksum:
            return std::string(cctalk::VerdictText(row.checksum()));
        case Column::State:
            return StateWord(row);
        case Column::Answers: {
            if (row.requestBack == 0) return {};
            std::string text = "#" + Number(static_cast<long long>(seq - row.requestBack));
            if (row.latencyMs >= 0) text += " in " + LatencyText(row.latencyMs, row.latencyStepMs);
            return text;
        }
        case Column::Count:
            break;
    }
    return {};
}

}  // namespace traffic
