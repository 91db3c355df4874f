#include "traffic/TrafficStore.h"

#include <algorithm>

namespace traffic {

namespace {
// Where data lies within bytes: at 4 in a whole frame, the whole run in a partial or skipped one.
std::optional<std::size_t> DataWithin(const cctalk::DecodedFrame& frame) {
    const auto& b = frame.bytes;
    const auto& d = frame.data;
    if (d.empty()) return 0;
    for (std::size_t at : {std::size_t{4}, std::size_t{0}})
        if (at + d.size() <= b.size() && std::equal(d.begin(), d.end(), b.begin() + static_cast<long>(at)))
            return at;
    return std::nullopt;
}
}  // namespace

TrafficStore::TrafficStore(std::size_t cap) : m_cap(std::max<std::size_t>(cap, 1)) {}

std::uint64_t TrafficStore::append(const cctalk::DecodedFrame& frame, std::uint8_t flags, std::int16_t topic,
                                   std::optional<std::uint64_t> requestSeq, std::uint8_t latencyStepMs) {
    if (m_chunks.empty() || m_chunks.back()->rows.size() == kChunkRows) {
        auto chunk = std::make_unique<Chunk>();
        chunk->rows.reserve(kChunkRows);
        m_chunks.push_back(std::move(chunk));
    }
    Chunk& chunk = *m_chunks.back();
    TrafficRow row;
    row.timeMs = frame.timeMs;
    row.latencyMs = frame.latencyMs ? static_cast<float>(*frame.latencyMs) : -1.0f;
    const std::uint64_t seq = m_end;
    if (requestSeq && *requestSeq < seq)
        row.requestBack = static_cast<std::uint32_t>(std::min<std::uint64_t>(seq - *requestSeq, UINT32_MAX));
    row.bytesAt = static_cast<std::uint32_t>(chunk.arena.size());
    row.bytesCount = static_cast<std::uint32_t>(frame.bytes.size());
    chunk.arena.insert(chunk.arena.end(), frame.bytes.begin(), frame.bytes.end());
    if (const auto within = DataWithin(frame)) {
        row.dataAt = row.bytesAt + static_cast<std::uint32_t>(*within);
    } else {
        row.dataAt = static_cast<std::uint32_t>(chunk.arena.size());
        chunk.arena.insert(chunk.arena.end(), frame.data.begin(), frame.data.end());
    }
    row.dataCount = static_cast<std::uint32_t>(frame.data.size());
    row.destination = static_cast<std::int16_t>(frame.destination);
    row.source = static_cast<std::int16_t>(frame.source);
    row.header = static_cast<std::int16_t>(frame.header);
    row.topic = topic;
    row.kindCode = static_cast<std::uint8_t>(frame.kind);
    row.verdictCode = static_cast<std::uint8_t>(frame.checksum);
    row.flags = flags;
    if (frame.latencyMs) row.latencyStepMs = latencyStepMs;
    chunk.rows.push_back(row);
    ++m_end;

    if (size() > m_cap) {
        // A whole chunk goes at once: a view then removes its rows in one step every few thousand
        // rows, not a few rows at every tick, which a table view of a million rows pays for dearly.
        if (m_chunks.size() > 1) {
            m_chunks.pop_front();
            m_chunkBase += kChunkRows;
            m_first = m_chunkBase;
        } else {
            ++m_first;  // a cap below one chunk
        }
    }
    return seq;
}

RowRef TrafficStore::row(std::uint64_t seq) const {
    const std::uint64_t offset = seq - m_chunkBase;
    const Chunk& chunk = *m_chunks[static_cast<std::size_t>(offset / kChunkRows)];
    return RowRef{chunk.rows[static_cast<std::size_t>(offset % kChunkRows)], chunk.arena.data()};
}

void TrafficStore::clear() {
    m_chunks.clear();
    m_chunkBase = m_first = m_end = 0;
}

std::size_t TrafficStore::memoryBytes() const {
    std::size_t total = sizeof(*this) + m_chunks.size() * sizeof(void*);
    for (const auto& chunk : m_chunks)
        total += sizeof(Chunk) + chunk->rows.capacity() * sizeof(TrafficRow) + chunk->arena.capacity();
    return total;
}

}  // namespace traffic
