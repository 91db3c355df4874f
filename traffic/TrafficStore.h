#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "capture/TrafficDecoder.h"

namespace traffic {

enum RowFlag : std::uint8_t {
    kSent = 1,         // this program put the frame on the line
    kEchoFailed = 2,   // and its echo did not come back as sent
    kAnswersPoll = 4,  // a reply to a simple poll
};

// One decoded record, packed: the bytes live in the arena of the row's chunk. Numbers a record
// does not have are -1.
struct TrafficRow {
    double timeMs = 0;
    float latencyMs = -1;
    std::uint32_t requestBack = 0;  // rows back to the request it belongs to; 0 for none
    std::uint32_t bytesAt = 0;
    std::uint32_t bytesCount = 0;
    std::uint32_t dataAt = 0;
    std::uint32_t dataCount = 0;
    std::int16_t destination = -1;
    std::int16_t source = -1;
    std::int16_t header = -1;
    std::int16_t topic = -1;       // the header of the request a row belongs to (its own for a request)
    std::uint8_t kindCode = 0;     // a cctalk::FrameKind
    std::uint8_t verdictCode = 0;  // a cctalk::ChecksumVerdict
    std::uint8_t flags = 0;
    // 0 when the latency was timed byte by byte; else the resolution in ms of the reads that timed it.
    std::uint8_t latencyStepMs = 0;

    cctalk::FrameKind kind() const { return static_cast<cctalk::FrameKind>(kindCode); }
    cctalk::ChecksumVerdict checksum() const { return static_cast<cctalk::ChecksumVerdict>(verdictCode); }
};
static_assert(sizeof(TrafficRow) == 48, "a row's size is part of the memory per row the notes state");

struct RowRef {
    const TrafficRow& row;
    const std::uint8_t* arena;

    std::span<const std::uint8_t> bytes() const { return {arena + row.bytesAt, row.bytesCount}; }
    std::span<const std::uint8_t> data() const { return {arena + row.dataAt, row.dataCount}; }
};

// The rows of a traffic view, numbered from 0 since the last clear, at most cap of them. Rows sit in
// chunks of a fixed count, so appending never moves a row; past the cap the oldest chunk goes whole,
// so the store holds between cap - kChunkRows and cap rows once it is full.
class TrafficStore {
public:
    static constexpr std::size_t kChunkRows = 4096;

    explicit TrafficStore(std::size_t cap = 1'000'000);

    std::size_t cap() const { return m_cap; }
    std::size_t size() const { return static_cast<std::size_t>(m_end - m_first); }
    std::uint64_t firstSeq() const { return m_first; }  // the oldest row kept
    std::uint64_t endSeq() const { return m_end; }      // the number the next row gets

    // Appends a row for frame; requestSeq is the number of the row of the request it belongs to.
    // Returns the new row's number.
    // latencyStepMs: see TrafficRow.
    std::uint64_t append(const cctalk::DecodedFrame& frame, std::uint8_t flags, std::int16_t topic,
                         std::optional<std::uint64_t> requestSeq, std::uint8_t latencyStepMs = 0);
    // seq must lie in [firstSeq(), endSeq()).
    RowRef row(std::uint64_t seq) const;
    void clear();

    // Bytes held by rows and arenas, for the benchmark's memory per row.
    std::size_t memoryBytes() const;

private:
    struct Chunk {
        std::vector<TrafficRow> rows;
        std::vector<std::uint8_t> arena;
    };

    std::size_t m_cap;
    std::deque<std::unique_ptr<Chunk>> m_chunks;
    std::uint64_t m_chunkBase = 0;  // number of the first row of the first chunk
    std::uint64_t m_first = 0;
    std::uint64_t m_end = 0;
};

}  // namespace traffic
