#include "devices/StorageFile.h"

#include <fstream>
#include <iterator>

namespace devices {

DumpBlocks SplitDump(const std::vector<std::uint8_t>& file, int blocks, int bytesPerBlock) {
    if (blocks <= 0 || bytesPerBlock <= 0 ||
        file.size() != static_cast<std::size_t>(blocks) * static_cast<std::size_t>(bytesPerBlock))
        return DumpWrongSize{file.size()};
    std::vector<std::vector<std::uint8_t>> cut;
    cut.reserve(static_cast<std::size_t>(blocks));
    for (auto at = file.begin(); at != file.end(); at += bytesPerBlock)
        cut.emplace_back(at, at + bytesPerBlock);
    return cut;
}

std::variant<std::vector<std::vector<std::uint8_t>>, DumpWrongSize, DumpUnreadable> ReadDump(
    const std::string& path, int blocks, int bytesPerBlock) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return DumpUnreadable{};
    std::vector<std::uint8_t> file;
    // A folder opens like a file, and the standard library throws on its first read.
    try {
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return DumpUnreadable{};
    }
    if (in.bad()) return DumpUnreadable{};
    auto split = SplitDump(file, blocks, bytesPerBlock);
    if (const auto* wrong = std::get_if<DumpWrongSize>(&split)) return *wrong;
    return std::get<0>(std::move(split));
}

}  // namespace devices
