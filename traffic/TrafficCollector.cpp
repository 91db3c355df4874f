#include "traffic/TrafficCollector.h"

#include <algorithm>

#include "capture/Capture.h"
#include "cctalk/Frame.h"

namespace traffic {

using cctalk::DecodedFrame;
using cctalk::FrameKind;

namespace {
// Replies come within a second of their request; this many requests back is plenty to find it.
constexpr std::size_t kRequestsKept = 4096;
}  // namespace

TrafficCollector::TrafficCollector(Clock clock, std::size_t cap) : m_clock(std::move(clock)), m_store(cap) {
    m_originMs = m_clock();
}

double TrafficCollector::now() const {
    // Kept to the capture's microsecond, so that a capture decodes to exactly the rows shown live.
    return std::max(m_lastMs, cctalk::CaptureTimeMs(m_clock() - m_originMs));
}

void TrafficCollector::add(double timeMs, const std::uint8_t* bytes, std::size_t count, std::uint8_t flags) {
    if (count == 0) return;
    m_lastMs = timeMs;
    if (flags == 0 && !m_records.empty() && m_records.size() > m_decoded) {
        Record& last = m_records.back();
        if (last.flags == 0 && last.timeMs == timeMs) {
            m_bytes.insert(m_bytes.end(), bytes, bytes + count);
            last.count += static_cast<std::uint32_t>(count);
            return;
        }
    }
    m_records.push_back(
        Record{timeMs, static_cast<std::uint32_t>(m_bytes.size()), static_cast<std::uint32_t>(count), flags});
    m_bytes.insert(m_bytes.end(), bytes, bytes + count);
}

void TrafficCollector::sent(const std::uint8_t* bytes, std::size_t count) {
    add(now(), bytes, count, kSent);
    m_inTransaction = true;
    m_sentRecord = m_records.size() - 1;
    m_echoSeen = 0;
    m_echoDiffers = false;
}

void TrafficCollector::received(std::uint8_t byte) {
    if (m_inTransaction && m_echoSeen < m_records[m_sentRecord].count) {
        // The echo is the request heard back: compared, not decoded a second time.
        const Record& request = m_records[m_sentRecord];
        if (m_bytes[request.at + m_echoSeen] != byte) m_echoDiffers = true;
        ++m_echoSeen;
        return;
    }
    add(now(), &byte, 1, 0);
}

void TrafficCollector::transactionEnded(std::uint16_t status) {
    if (!m_inTransaction) return;
    if (m_echoDiffers || (status & cctalk::lsNoEcho)) m_records[m_sentRecord].flags |= kEchoFailed;
    m_inTransaction = false;
}

void TrafficCollector::heard(const std::uint8_t* bytes, std::size_t count) {
    add(now(), bytes, count, 0);
}

void TrafficCollector::decode(const Record& record) {
    if (record.flags & kSent) m_sent.push_back(static_cast<std::size_t>(&record - m_records.data()));
    m_decoder.feed(record.timeMs, m_bytes.data() + record.at, record.count, m_out);
}

std::size_t TrafficCollector::collect() {
    // A transaction in progress is decoded once it has ended and its echo is judged.
    const std::size_t until = m_inTransaction ? m_sentRecord : m_records.size();
    for (; m_decoded < until; ++m_decoded) decode(m_records[m_decoded]);
    if (!m_inTransaction) m_decoder.advance(now(), m_out);
    const std::uint64_t before = m_store.endSeq();
    take(m_out);
    return static_cast<std::size_t>(m_store.endSeq() - before);
}

void TrafficCollector::take(std::vector<DecodedFrame>& frames) {
    for (DecodedFrame& frame : frames) {
        std::uint8_t flags = 0;
        if (frame.kind == FrameKind::Request) {
            // A request this program sent starts at the time of its sent record.
            while (!m_sent.empty() && m_records[m_sent.front()].timeMs < frame.timeMs) m_sent.pop_front();
            if (!m_sent.empty() && m_records[m_sent.front()].timeMs == frame.timeMs) {
                flags = m_records[m_sent.front()].flags;
                m_sent.pop_front();
            }
        }
        if (m_held) {
            m_waiting.push_back(Waiting{std::move(frame), flags});
            if (m_waiting.size() > m_store.cap()) m_waiting.pop_front();
        } else {
            store(frame, flags);
        }
    }
    frames.clear();
}

void TrafficCollector::store(const DecodedFrame& frame, std::uint8_t flags) {
    std::int16_t topic = static_cast<std::int16_t>(frame.header);
    std::optional<std::uint64_t> requestSeq;
    std::uint8_t latencyStep = m_heardStepMs;
    if (frame.requestIndex) {
        topic = -1;
        for (auto it = m_requests.rbegin(); it != m_requests.rend(); ++it)
            if (it->index == *frame.requestIndex) {
                requestSeq = it->seq;
                topic = it->header;
                if (it->sent) latencyStep = 0;
                break;
            }
        if (!requestSeq && frame.kind == FrameKind::Unanswered)
            topic = static_cast<std::int16_t>(frame.header);
        if (frame.kind == FrameKind::Reply && topic == cctalk::ToByte(cctalk::Header::SimplePoll))
            flags |= kAnswersPoll;
    }
    const std::uint64_t seq = m_store.append(frame, flags, topic, requestSeq, latencyStep);
    if (frame.kind == FrameKind::Request) {
        m_requests.push_back(
            Request{frame.index, seq, static_cast<std::int16_t>(frame.header), (flags & kSent) != 0});
        if (m_requests.size() > kRequestsKept) m_requests.pop_front();
    }
}

void TrafficCollector::setHeld(bool held) {
    m_held = held;
    if (held) return;
    while (!m_waiting.empty()) {
        store(m_waiting.front().frame, m_waiting.front().flags);
        m_waiting.pop_front();
    }
}

void TrafficCollector::clear() {
    m_originMs = m_clock();
    m_lastMs = 0;
    m_bytes.clear();
    m_records.clear();
    m_decoded = 0;
    m_sent.clear();
    m_inTransaction = false;
    m_decoder.reset();
    m_out.clear();
    m_waiting.clear();
    m_store.clear();
    m_requests.clear();
}

bool TrafficCollector::saveCapture(const std::string& path, std::string& error) const {
    cctalk::CaptureWriter writer;
    if (!writer.open(path, 0, error)) return false;
    for (const Record& record : m_records)
        writer.write(record.timeMs, m_bytes.data() + record.at, record.count);
    if (!writer.close(now())) {
        error = "could not write " + path;
        return false;
    }
    return true;
}

bool TrafficCollector::openCapture(std::istream& in, std::string& error) {
    cctalk::CaptureReader reader(in);
    std::vector<std::uint8_t> bytes;
    std::vector<Record> records;
    double timeMs = 0;
    std::vector<std::uint8_t> chunk;
    while (reader.next(timeMs, chunk)) {
        records.push_back(Record{timeMs, static_cast<std::uint32_t>(bytes.size()),
                                 static_cast<std::uint32_t>(chunk.size()), 0});
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    }
    if (!reader.error().empty() || !reader.ended()) {
        error = reader.error().empty() ? "not a capture file" : reader.error();
        return false;
    }
    const bool held = m_held;
    clear();
    m_held = false;
    m_bytes = std::move(bytes);
    m_records = std::move(records);
    for (; m_decoded < m_records.size(); ++m_decoded) decode(m_records[m_decoded]);
    m_decoder.finish(reader.endMs(), m_out);
    take(m_out);
    m_held = held;
    // New bytes go on after the end of the capture.
    m_lastMs = reader.endMs();
    m_originMs = m_clock() - reader.endMs();
    return true;
}

}  // namespace traffic
