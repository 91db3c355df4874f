// The storage dump reader on arbitrary bytes and any geometry a device can offer: a file is cut
// into exactly the blocks the device takes, in order and unchanged, or refused whole with its size.
#include <variant>
#include <vector>

#include "devices/StorageFile.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // 216 offers 1..256 blocks (0 on the wire meaning 256) of 0..255 bytes; 0 is "no service".
    const int blocks = in.ConsumeIntegralInRange<int>(0, 256);
    const int bytes = in.ConsumeIntegralInRange<int>(0, 255);
    const std::vector<std::uint8_t> file = in.ConsumeRemainingBytes<std::uint8_t>();
    const auto split = devices::SplitDump(file, blocks, bytes);
    if (const auto* wrong = std::get_if<devices::DumpWrongSize>(&split)) {
        FUZZ_CHECK(wrong->size == file.size());
        FUZZ_CHECK(blocks == 0 || bytes == 0 || file.size() != static_cast<std::size_t>(blocks) * bytes);
        return 0;
    }
    const auto& cut = std::get<0>(split);
    FUZZ_CHECK(blocks > 0 && bytes > 0);
    FUZZ_CHECK(cut.size() == static_cast<std::size_t>(blocks));
    std::vector<std::uint8_t> joined;
    for (const auto& block : cut) {
        FUZZ_CHECK(block.size() == static_cast<std::size_t>(bytes));
        joined.insert(joined.end(), block.begin(), block.end());
    }
    FUZZ_CHECK(joined == file);
    return 0;
}
