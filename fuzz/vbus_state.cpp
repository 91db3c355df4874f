// The state file of kept addresses on arbitrary text: it reads a list or says where it is wrong,
// never crashes, and never puts a device at the broadcast address or the host's.
#include "fuzz/FuzzCheck.h"
#include "vbus/Profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto kept = vbus::ParseKeptAddresses(text, "fuzz.state", error);
    if (!kept) {
        FUZZ_CHECK(error.rfind("fuzz.state:", 0) == 0);
        return 0;
    }
    for (const auto& k : *kept) FUZZ_CHECK(k.address >= 2);
    return 0;
}
