#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// A storage dump file: every block of a device's data storage, one after another, nothing else.
namespace devices {

struct DumpWrongSize {
    std::size_t size = 0;  // what the file holds
};
struct DumpUnreadable {};

// The file's bytes cut into `blocks` blocks of `bytesPerBlock`; a file of any other size is refused
// whole, so nothing of it reaches a device.
using DumpBlocks = std::variant<std::vector<std::vector<std::uint8_t>>, DumpWrongSize>;
DumpBlocks SplitDump(const std::vector<std::uint8_t>& file, int blocks, int bytesPerBlock);

// The same from a file on disk.
std::variant<std::vector<std::vector<std::uint8_t>>, DumpWrongSize, DumpUnreadable> ReadDump(
    const std::string& path, int blocks, int bytesPerBlock);

}  // namespace devices
