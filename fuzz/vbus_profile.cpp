// The bus profile reader on arbitrary text: it reads a profile or says where it is wrong, never
// crashes, and every device it reads is one the bus can build.
#include "fuzz/FuzzCheck.h"
#include "vbus/Bus.h"
#include "vbus/Options.h"
#include "vbus/Profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto profile = vbus::ParseProfile(text, "fuzz.yaml", error);
    if (!profile) {
        FUZZ_CHECK(error.rfind("fuzz.yaml:", 0) == 0);
        return 0;
    }
    for (const auto& d : profile->devices) FUZZ_CHECK(d.address >= 2);
    vbus::Options options;
    options.profile = profile;
    // The state file a profile may name is outside the text under test: no file is read or written.
    for (auto& d : options.profile->devices) d.keepAddress = false;
    vbus::Bus bus;
    FUZZ_CHECK(!vbus::BuildBus(options, bus));
    FUZZ_CHECK(bus.devices().size() == profile->devices.size());
    return 0;
}
