#include "doctor/Adapter.h"

#include <filesystem>
#include <fstream>

namespace doctor {

namespace fs = std::filesystem;

CheckResult CheckAdapter(const std::string& devicePath, const std::string& sysRoot) {
    std::error_code ec;
    // A link (the virtual bus's, a udev name) stands for the device it points to.
    fs::path device = fs::canonical(devicePath, ec);
    if (ec) device = devicePath;
    const std::string name = device.filename().string();
    const fs::path dir = fs::path(sysRoot) / "class" / "tty" / name / "device";
    if (!fs::exists(dir, ec))
        return {"adapter",
                Verdict::Skipped,
                device.string() +
                    " has no device in sysfs (a pseudo-terminal or a virtual port): no adapter to check",
                {}};
    std::string driver = "unknown";
    if (const fs::path target = fs::read_symlink(dir / "driver", ec); !ec)
        driver = target.filename().string();
    std::ifstream in(dir / "latency_timer");
    int latency = -1;
    if (!(in >> latency))
        return {"adapter", Verdict::Ok, name + ": driver " + driver + ", no latency timer", {}};
    const std::string detail =
        name + ": driver " + driver + ", latency timer " + std::to_string(latency) + " ms";
    if (latency <= 1) return {"adapter", Verdict::Ok, detail, {}};
    return {
        "adapter", Verdict::Warn,
        detail + ": the adapter holds received bytes back up to that long, delaying every echo and reply",
        "Set the timer to 1 ms: echo 1 | sudo tee /sys/bus/usb-serial/devices/" + name + "/latency_timer"};
}

}  // namespace doctor
