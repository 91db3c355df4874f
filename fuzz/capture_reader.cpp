// The capture reader fed any file: it ends in exactly one of "end record" or "error", never both,
// never loops, and the times it gives never run backwards.
#include <sstream>
#include <string>
#include <vector>

#include "capture/Capture.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Half the inputs start with a valid head, so the fuzzer reaches the records quickly.
    std::string file(reinterpret_cast<const char*>(data), size);
    if (size > 0 && (data[0] & 1)) file = std::string(cctalk::kCaptureMagic, 8) + std::string(4, '\0') + file.substr(1);
    std::istringstream in(file);
    cctalk::CaptureReader reader(in);

    double time = 0, last = 0;
    std::vector<std::uint8_t> bytes;
    std::size_t records = 0, total = 0;
    while (reader.next(time, bytes)) {
        FUZZ_CHECK(time >= last);
        FUZZ_CHECK(!bytes.empty() && bytes.size() <= cctalk::kCaptureMaxChunk);
        last = time;
        total += bytes.size();
        FUZZ_CHECK(++records <= size);  // every record takes at least one byte of the file
    }
    FUZZ_CHECK(reader.ended() != !reader.error().empty());
    FUZZ_CHECK(total <= size);
    if (reader.ended()) FUZZ_CHECK(reader.endMs() >= last);
    return 0;
}
