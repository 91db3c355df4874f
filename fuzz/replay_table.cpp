// The replay table built from any capture: refused with a reason or built; once built, asking it
// the requests it knows and frames it does not never fails, and its counts add up.
#include <sstream>
#include <string>

#include "capture/Capture.h"
#include "fuzz/FuzzCheck.h"
#include "vbus/Replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Most inputs get a valid head in place of their first byte: the table is decided by the records.
    std::string file(reinterpret_cast<const char*>(data), size);
    if (size > 0 && (data[0] & 3) != 0)
        file = std::string(cctalk::kCaptureMagic, 8) + std::string(4, '\0') + file.substr(1);
    std::istringstream in(file);
    std::string error;
    auto table = vbus::ReplayTable::FromCapture(in, error);
    FUZZ_CHECK(table.has_value() == error.empty());
    if (!table) return 0;
    FUZZ_CHECK(table->requests() > 0);
    table->setLoop(size > 0 && (data[size - 1] & 1));
    // Every window of the input as a frame: some are recorded requests, most are not.
    std::uint64_t asked = 0;
    for (std::size_t at = 0; at + 5 <= size && asked < 200; ++at, ++asked) {
        const std::size_t length = 5 + data[at + 1] % 8;
        if (at + length > size) break;
        for (const auto& e : table->answer({data + at, length})) {
            FUZZ_CHECK(e.delayMs >= 0);
            FUZZ_CHECK(!e.bytes.empty());
        }
    }
    FUZZ_CHECK(table->answered() + table->unknown() == asked);
    return 0;
}
