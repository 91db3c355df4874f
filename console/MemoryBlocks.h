#pragma once

#include <QString>
#include <cstdint>

#include "console/ConsoleContext.h"

// The memory addresses the grids stand for: keys "0" to "8191".
constexpr int kMemorySize = 8192;
// One block: the length byte of a write must also hold the two address bytes.
constexpr int kMaxReadBlock = 255;
constexpr int kMaxWriteBlock = 253;

struct BlockRange {
    std::uint16_t start = 0;
    int count = 0;  // addresses start .. start + count - 1
};

// The range of the "od" and "do" edits (low 16 bits of each conversion). A range that one block
// cannot carry (do below od, more than maxCount addresses, beyond the last memory address) throws
// OperationError, so nothing is sent for it.
BlockRange ParseBlockRange(const QString& from, const QString& to, int maxCount);

// Headers 215, 214 and 216: the two grids, the range edits and the availability line.
class MemoryBlocks {
public:
    explicit MemoryBlocks(ConsoleContext& context) : m_context(context) {}

    void ReadBlock(std::uint8_t address);     // 215
    void WriteBlock(std::uint8_t address);    // 214
    void Availability(std::uint8_t address);  // 216

private:
    ConsoleContext& m_context;
};
