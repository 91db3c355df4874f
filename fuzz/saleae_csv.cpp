// The Saleae CSV reader fed any text: it either reads every row or names one line; the bytes it
// gives never run backwards in time, and a failed read leaves no bytes behind.
#include <sstream>
#include <string>

#include "capture/LogicImport.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Half the inputs start with a Logic 2 head, so the fuzzer reaches the rows quickly.
    std::string text(reinterpret_cast<const char*>(data), size);
    if (size > 0 && (data[0] & 1)) text = "name,type,start_time,duration,data,error\n" + text.substr(1);
    std::istringstream in(text);
    const cctalk::LogicImport result = cctalk::ReadSaleaeCsv(in);
    if (!result.error.empty()) {
        FUZZ_CHECK(result.error.rfind("line ", 0) == 0);
        FUZZ_CHECK(result.bytes.empty());
        return 0;
    }
    FUZZ_CHECK(result.framingErrors <= result.bytes.size());
    FUZZ_CHECK(result.bytes.size() <= size);  // one row a byte, every row at least a few characters
    for (std::size_t i = 0; i < result.bytes.size(); ++i) {
        FUZZ_CHECK(result.bytes[i].ms >= 0);
        if (i) FUZZ_CHECK(result.bytes[i].ms >= result.bytes[i - 1].ms);
    }
    return 0;
}
