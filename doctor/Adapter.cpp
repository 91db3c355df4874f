#include "doctor/Adapter.h"

#include <filesystem>
#include <fstream>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#endif

namespace doctor {

namespace fs = std::filesystem;

namespace {

// What the doctor says about an adapter's latency timer, wherever it was read.
CheckResult LatencyVerdict(const std::string& name, const std::string& detail, int latency, std::string advice) {
    if (latency <= 1) return {"adapter", Verdict::Ok, detail, {}};
    return {"adapter", Verdict::Warn,
            detail + ": the adapter holds received bytes back up to that long, delaying every echo and reply",
            advice.empty() ? "Set the timer to 1 ms in the port's advanced settings (" + name + ")" : advice};
}

#ifdef _WIN32
// FTDI's driver keeps each adapter's latency timer in the registry beside the COM name it gave it:
// HKLM\SYSTEM\CurrentControlSet\Enum\FTDIBUS\<device>\<instance>\Device Parameters.
std::optional<int> RegistryLatency(const std::string& port) {
    HKEY bus = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS", 0, KEY_READ, &bus) !=
        ERROR_SUCCESS)
        return std::nullopt;
    std::optional<int> found;
    char device[256];
    for (DWORD i = 0; !found; ++i) {
        DWORD size = sizeof device;
        if (RegEnumKeyExA(bus, i, device, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        const std::string params = std::string(device) + "\\0000\\Device Parameters";
        HKEY key = nullptr;
        if (RegOpenKeyExA(bus, params.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        char name[64] = {};
        DWORD nameSize = sizeof name - 1;
        DWORD latency = 0, latencySize = sizeof latency;
        if (RegQueryValueExA(key, "PortName", nullptr, nullptr, reinterpret_cast<BYTE*>(name), &nameSize) ==
                ERROR_SUCCESS &&
            _stricmp(name, port.c_str()) == 0 &&
            RegQueryValueExA(key, "LatencyTimer", nullptr, nullptr, reinterpret_cast<BYTE*>(&latency),
                             &latencySize) == ERROR_SUCCESS)
            found = static_cast<int>(latency);
        RegCloseKey(key);
    }
    RegCloseKey(bus);
    return found;
}
#endif

}  // namespace

CheckResult CheckAdapter(const std::string& devicePath, const std::string& sysRoot) {
#ifdef _WIN32
    (void)sysRoot;
    std::string port = devicePath;
    if (port.rfind("\\\\.\\", 0) == 0) port = port.substr(4);
    const std::optional<int> latency = RegistryLatency(port);
    if (!latency)
        return {"adapter", Verdict::Skipped,
                port + ": no latency timer of a USB adapter's driver in the registry (not an FTDI adapter, or a "
                       "virtual port): this tool cannot check it",
                {}};
    return LatencyVerdict(port, port + ": latency timer " + std::to_string(*latency) + " ms", *latency, {});
#else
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
    return LatencyVerdict(name, detail, latency,
                          "Set the timer to 1 ms: echo 1 | sudo tee /sys/bus/usb-serial/devices/" + name +
                              "/latency_timer");
#endif
}

}  // namespace doctor
