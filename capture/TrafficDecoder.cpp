#include "capture/TrafficDecoder.h"

#include <algorithm>
#include <limits>
#include <span>

#include "cctalk/Frame.h"
#include "cctalk/HeaderNames.h"

namespace cctalk {

namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();

}  // namespace

TrafficDecoder::TrafficDecoder() : TrafficDecoder(Settings{}) {}

TrafficDecoder::TrafficDecoder(Settings settings) : m_settings(settings) {}

void TrafficDecoder::reset() {
    m_bytes.clear();
    m_times.clear();
    m_head = 0;
    m_lastByteMs = 0;
    m_hunting = false;
    m_badCount = m_scan = 0;
    m_requests.clear();
    m_addressWindow.reset();
    m_next = 0;
    m_streak.reset();
}

void TrafficDecoder::feed(double timeMs, const std::uint8_t* bytes, std::size_t count,
                          std::vector<DecodedFrame>& out) {
    if (count == 0) {
        advance(timeMs, out);
        return;
    }
    advance(timeMs, out);
    m_bytes.insert(m_bytes.end(), bytes, bytes + count);
    m_times.insert(m_times.end(), count, timeMs);
    m_lastByteMs = timeMs;
    decide(false, out);
    compact();
}

void TrafficDecoder::advance(double nowMs, std::vector<DecodedFrame>& out) {
    for (;;) {
        // Of the things whose time has come, the earliest goes first, so the records come out in
        // the same order however often time is advanced between bytes.
        const bool bytesPending = pendingCount() > 0;
        const double firstPendingMs = bytesPending ? m_times[m_head] : kNever;
        double dueMs = kNever;
        enum class Event { None, Gap, Request, Address } event = Event::None;
        std::size_t requestAt = 0;

        if (bytesPending && nowMs - m_lastByteMs > m_settings.interByteGapMs) {
            dueMs = m_lastByteMs + m_settings.interByteGapMs;
            event = Event::Gap;
        }
        for (std::size_t i = 0; i < m_requests.size(); ++i) {
            const double windowEnd = m_requests[i].endMs + m_settings.replyWindowMs;
            // A frame that began inside the window may still turn out to be its reply.
            if (nowMs - m_requests[i].endMs > m_settings.replyWindowMs && firstPendingMs > windowEnd &&
                windowEnd < dueMs) {
                dueMs = windowEnd;
                event = Event::Request;
                requestAt = i;
            }
        }
        if (m_addressWindow && nowMs - m_addressWindow->request.endMs > m_settings.addressWindowMs) {
            const double windowEnd = m_addressWindow->request.endMs + m_settings.addressWindowMs;
            if (windowEnd < dueMs) {
                dueMs = windowEnd;
                event = Event::Address;
            }
        }

        switch (event) {
            case Event::None:
                compact();
                return;
            case Event::Gap:
                decide(true, out);
                break;
            case Event::Request: {
                const Pending request = std::move(m_requests[requestAt]);
                m_requests.erase(m_requests.begin() + static_cast<std::ptrdiff_t>(requestAt));
                emitUnanswered(request, dueMs, out);
                break;
            }
            case Event::Address:
                closeAddressWindow(dueMs, out);
                break;
        }
    }
}

void TrafficDecoder::finish(double nowMs, std::vector<DecodedFrame>& out) {
    advance(nowMs, out);
    decide(true, out);
    advance(nowMs, out);
}

TrafficDecoder::Reading TrafficDecoder::readAt(std::size_t pos) const {
    const ParsedFrame frame =
        ParseFrame(std::span<const std::uint8_t>(m_bytes.data() + pos, m_bytes.size() - pos), kEitherForm);
    if (!frame.whole) return {Status::NeedMore, ChecksumVerdict::None, frame.size};
    if (!frame.holds) return {Status::Fails, ChecksumVerdict::Bad, frame.size};
    return {Status::Checks, *frame.holds == ChecksumForm::Sum8 ? ChecksumVerdict::Ok : ChecksumVerdict::Crc16,
            frame.size};
}

void TrafficDecoder::decide(bool final, std::vector<DecodedFrame>& out) {
    while (pendingCount() > 0) {
        if (m_hunting) {
            if (!hunt(final, out)) return;
            continue;
        }
        if (m_addressWindow) {
            if (!decideAddressAnswers(final, out)) return;
            continue;
        }
        const Reading reading = readAt(m_head);
        switch (reading.status) {
            case Status::Checks:
                emitFrame(reading.size, reading.verdict, out);
                break;
            case Status::NeedMore:
                if (!final) return;
                emitRaw(FrameKind::Partial, pendingCount(), out);
                break;
            case Status::Fails:
                m_hunting = true;
                m_alignedFails = false;
                m_badCount = reading.size;
                m_scan = m_head + 1;
                break;
        }
    }
}

bool TrafficDecoder::decideAddressAnswers(bool final, std::vector<DecodedFrame>& out) {
    const Reading reading = readAt(m_head);
    switch (reading.status) {
        case Status::Checks:
            emitFrame(reading.size, reading.verdict, out);
            return true;
        case Status::Fails:
            emitRaw(FrameKind::AddressAnswer, 1, out);
            return true;
        case Status::NeedMore:
            // Bytes that could still be the start of the host's next frame wait; after a silence
            // they can only be answers.
            if (!final) return false;
            emitRaw(FrameKind::AddressAnswer, 1, out);
            return true;
    }
    return false;
}

TrafficDecoder::Status TrafficDecoder::confirmedAt(std::size_t pos, bool final) const {
    // On a stream of whole frames any run of them sums to 0, so a frame that checks at a guessed
    // position proves little; one that checks and is followed by another (or by silence) does.
    const Reading reading = readAt(pos);
    if (reading.status != Status::Checks) return reading.status;
    const std::size_t next = pos + reading.size;
    if (next == m_bytes.size()) return final ? Status::Checks : Status::NeedMore;
    const Status after = readAt(next).status;
    if (after == Status::NeedMore && final) return Status::Checks;
    return after;
}

bool TrafficDecoder::hunt(bool final, std::vector<DecodedFrame>& out) {
    const std::size_t end = m_head + m_badCount;
    const std::size_t size = m_bytes.size();
    if (end == size && final) {
        // The failed frame ends where the line fell silent: its framing was right.
        m_hunting = false;
        emitFrame(m_badCount, ChecksumVerdict::Bad, out);
        return true;
    }
    // Once the position after the failed frame has failed it stays failed; it is not summed again.
    Status aligned = m_alignedFails ? Status::Fails : end < size ? confirmedAt(end, final) : Status::NeedMore;
    m_alignedFails = aligned == Status::Fails;
    if (aligned == Status::Checks) {
        m_hunting = false;
        emitFrame(m_badCount, ChecksumVerdict::Bad, out);
        return true;
    }
    if (final && aligned == Status::NeedMore) aligned = Status::Fails;

    for (std::size_t p = std::max(m_scan, m_head + 1); p < size; ++p) {
        if (p == end) {
            if (aligned == Status::NeedMore) {
                m_scan = p;
                return false;
            }
            continue;
        }
        const Status status = confirmedAt(p, final);
        if (status == Status::NeedMore) {
            if (final) continue;
            m_scan = p;
            return false;
        }
        if (status == Status::Checks) {
            // Right after the failed frame is where a frame is likeliest to start; a match inside
            // it waits until that position is decided.
            if (p < end && aligned == Status::NeedMore) {
                m_scan = p;
                return false;
            }
            m_hunting = false;
            emitRaw(FrameKind::Skipped, p - m_head, out);
            return true;
        }
    }
    m_scan = size;
    if (!final) return false;
    // Silence, and nothing after the failed frame checks: none of it can be framed.
    m_hunting = false;
    emitRaw(FrameKind::Skipped, pendingCount(), out);
    return true;
}

void TrafficDecoder::emitFrame(std::size_t count, ChecksumVerdict verdict, std::vector<DecodedFrame>& out) {
    DecodedFrame rec;
    rec.kind = m_bytes[m_head] == kHostAddress ? FrameKind::Reply : FrameKind::Request;
    rec.timeMs = m_times[m_head];
    rec.endMs = m_times[m_head + count - 1];
    rec.bytes.assign(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_head),
                     m_bytes.begin() + static_cast<std::ptrdiff_t>(m_head + count));
    m_head += count;
    // A reply counts for the device it answers, a request for the device it goes to.
    const std::uint8_t device = rec.kind == FrameKind::Reply && !m_requests.empty()
                                    ? static_cast<std::uint8_t>(m_requests.front().destination)
                                    : rec.bytes[0];
    if (verdict == ChecksumVerdict::Bad || verdict == ChecksumVerdict::Crc16) {
        const int repeats = m_streak.record(device, rec.bytes.data(), rec.bytes.size());
        if (verdict == ChecksumVerdict::Bad &&
            JudgeCrc16Frame(rec.bytes.data(), rec.bytes.size(), nullptr, repeats).verdict ==
                CipherVerdict::Encrypted)
            verdict = ChecksumVerdict::Encrypted;
    }
    rec.checksum = verdict;
    rec.destination = rec.bytes[0];
    rec.header = rec.bytes[3];
    rec.data.assign(rec.bytes.begin() + 4, rec.bytes.end() - 1);
    const bool crc16 = verdict == ChecksumVerdict::Crc16;
    if (!crc16) {
        rec.source = rec.bytes[2];
    } else if (rec.kind == FrameKind::Request) {
        rec.source = kHostAddress;  // only the host sends to devices
    }

    if (rec.kind == FrameKind::Request) {
        rec.name = HeaderName(static_cast<std::uint8_t>(rec.header));
        const bool fromHost = rec.source == kHostAddress && verdict != ChecksumVerdict::Bad &&
                              verdict != ChecksumVerdict::Encrypted;
        if (fromHost) {
            if (m_addressWindow) closeAddressWindow(rec.timeMs, out);
            for (std::size_t i = 0; i < m_requests.size(); ++i) {
                if (m_requests[i].destination != rec.destination) continue;
                const Pending earlier = std::move(m_requests[i]);
                m_requests.erase(m_requests.begin() + static_cast<std::ptrdiff_t>(i));
                emitUnanswered(earlier, std::min(earlier.endMs + m_settings.replyWindowMs, rec.timeMs), out);
                break;
            }
            rec.index = m_next++;
            Pending request{rec.index, rec.destination, rec.header, rec.name, rec.data, rec.endMs};
            if (IsAddressFinding(static_cast<std::uint8_t>(request.header))) {
                m_addressWindow = AddressWindow{std::move(request)};
            } else {
                m_requests.push_back(std::move(request));
            }
            out.push_back(std::move(rec));
            return;
        }
    } else {
        rec.name = ReplyName(static_cast<std::uint8_t>(rec.header), rec.data.size());
        // A CRC-16 reply carries no source: it answers the latest request still open.
        auto answers = [&](const Pending& p) {
            if (rec.timeMs - p.endMs > m_settings.replyWindowMs) return false;
            return crc16 || p.destination == rec.source;
        };
        auto found = m_requests.end();
        if (crc16) {
            auto last = std::find_if(m_requests.rbegin(), m_requests.rend(), answers);
            if (last != m_requests.rend()) found = std::next(last).base();
        } else {
            found = std::find_if(m_requests.begin(), m_requests.end(), answers);
            if (found == m_requests.end()) {
                // A broadcast request is answered by whoever answers.
                found = std::find_if(m_requests.begin(), m_requests.end(), [&](const Pending& p) {
                    return p.destination == 0 && rec.timeMs - p.endMs <= m_settings.replyWindowMs;
                });
            }
        }
        if (found != m_requests.end()) {
            rec.requestIndex = found->index;
            rec.latencyMs = rec.timeMs - found->endMs;
            if (rec.source < 0 && found->destination != 0) rec.source = found->destination;
            m_requests.erase(found);
        }
    }
    rec.index = m_next++;
    out.push_back(std::move(rec));
}

void TrafficDecoder::emitRaw(FrameKind kind, std::size_t count, std::vector<DecodedFrame>& out) {
    DecodedFrame rec;
    rec.index = m_next++;
    rec.kind = kind;
    rec.timeMs = m_times[m_head];
    rec.endMs = m_times[m_head + count - 1];
    rec.bytes.assign(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_head),
                     m_bytes.begin() + static_cast<std::ptrdiff_t>(m_head + count));
    m_head += count;
    if (kind == FrameKind::AddressAnswer) {
        rec.source = rec.bytes[0];
        rec.destination = kHostAddress;
        rec.requestIndex = m_addressWindow->request.index;
        rec.latencyMs = rec.timeMs - m_addressWindow->request.endMs;
        m_addressWindow->answered = true;
    } else if (kind == FrameKind::Partial) {
        // As far as the frame came: its addresses and header are worth showing.
        rec.destination = rec.bytes[0];
        if (count > 2) rec.source = rec.bytes[2];
        if (count > 3) {
            rec.header = rec.bytes[3];
            rec.name = HeaderName(rec.bytes[3]);
            rec.data.assign(rec.bytes.begin() + 4, rec.bytes.end());
        }
    }
    out.push_back(std::move(rec));
}

void TrafficDecoder::emitUnanswered(const Pending& request, double atMs, std::vector<DecodedFrame>& out) {
    DecodedFrame rec;
    rec.index = m_next++;
    rec.kind = FrameKind::Unanswered;
    rec.timeMs = rec.endMs = atMs;
    rec.destination = request.destination;
    rec.source = kHostAddress;
    rec.header = request.header;
    rec.name = request.name;
    rec.data = request.data;
    rec.requestIndex = request.index;
    out.push_back(std::move(rec));
}

void TrafficDecoder::closeAddressWindow(double atMs, std::vector<DecodedFrame>& out) {
    AddressWindow window = std::move(*m_addressWindow);
    m_addressWindow.reset();
    if (!window.answered) emitUnanswered(window.request, atMs, out);
}

void TrafficDecoder::compact() {
    // Decided bytes go once none is left, or once they are most of a large buffer.
    const bool drained = m_head == m_bytes.size();
    if (!drained && !(m_head > 4096 && m_head * 2 > m_bytes.size())) return;
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_head));
    m_times.erase(m_times.begin(), m_times.begin() + static_cast<std::ptrdiff_t>(m_head));
    m_scan = m_scan > m_head ? m_scan - m_head : 0;
    m_head = 0;
}

std::string_view VerdictName(ChecksumVerdict verdict) {
    switch (verdict) {
        case ChecksumVerdict::Ok:
            return "ok";
        case ChecksumVerdict::Crc16:
            return "crc16";
        case ChecksumVerdict::Bad:
            return "bad";
        case ChecksumVerdict::Encrypted:
            return kEncryptedVerdictJson;
        case ChecksumVerdict::None:
            break;
    }
    return "";
}

std::string_view VerdictText(ChecksumVerdict verdict) {
    return verdict == ChecksumVerdict::Encrypted ? kEncryptedVerdictText : VerdictName(verdict);
}

std::string_view KindName(FrameKind kind) {
    switch (kind) {
        case FrameKind::Request:
            return "request";
        case FrameKind::Reply:
            return "reply";
        case FrameKind::Partial:
            return "partial";
        case FrameKind::Skipped:
            return "skipped";
        case FrameKind::AddressAnswer:
            return "address-answer";
        case FrameKind::Unanswered:
            return "unanswered";
    }
    return "";
}

}  // namespace cctalk
