#include "vbus/Options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace vbus {

namespace {

template <typename T>
bool ParseNumber(const std::string& text, T& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

bool ParseByte(const std::string& text, std::uint8_t& value, int low = 0) {
    int n = 0;
    if (!ParseNumber(text, n) || n < low || n > 255) return false;
    value = static_cast<std::uint8_t>(n);
    return true;
}

bool ParseMs(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && value >= 0;
}

// Every time on the command line lies between 1 ms and an hour: a device catching up on a tiny
// interval would otherwise spin, and nothing on a bench waits longer. Some take 0 for "never".
constexpr double kMinMs = 1, kMaxMs = 3'600'000;

struct TimeOption {
    const char* name;
    bool zeroAllowed;  // 0 switches the event off
    double kMin = kMinMs;
};

std::optional<std::string> ParseTime(const TimeOption& option, const std::string& text, double& value) {
    double ms = 0;
    const bool ok =
        ParseMs(text, ms) && ((option.zeroAllowed && ms == 0) || (ms >= option.kMin && ms <= kMaxMs));
    if (ok) {
        value = ms;
        return std::nullopt;
    }
    const std::string range = std::to_string(static_cast<long long>(option.kMin)) + " to " +
                              std::to_string(static_cast<long long>(kMaxMs)) + " ms";
    return std::string(option.name) + " takes " + (option.zeroAllowed ? "0 (never) or " : "") + range +
           ", not '" + text + "'";
}

// "A:B" into its two halves.
bool SplitPair(const std::string& text, char separator, std::string& left, std::string& right) {
    const auto at = text.find(separator);
    if (at == std::string::npos) return false;
    left = text.substr(0, at);
    right = text.substr(at + 1);
    return true;
}

bool ParseFault(const std::string& text, Faults& faults) {
    std::string name = text, arg;
    const bool hasArg = SplitPair(text, ':', name, arg);
    if (name == "no-echo" && !hasArg) {
        faults.noEcho = true;
        return true;
    }
    if (name == "corrupt-echo") {
        // A frame is at most 260 bytes long with its checksum; a position beyond would do nothing.
        faults.corruptEchoAt = 0;
        return !hasArg || (ParseNumber(arg, faults.corruptEchoAt) && faults.corruptEchoAt >= 0 &&
                           faults.corruptEchoAt < 260);
    }
    if (!hasArg) return false;
    std::uint8_t value = 0;
    if (name == "silent") {
        if (!ParseByte(arg, value)) return false;
        faults.silent.insert(value);
        return true;
    }
    if (name == "nak" || name == "busy") {
        std::string header = arg, address = "0";
        SplitPair(arg, '@', header, address);
        Faults::HeaderFault f{0, 0, static_cast<std::uint8_t>(name == "nak" ? 5 : 6)};
        if (!ParseByte(header, f.header) || !ParseByte(address, f.address)) return false;
        faults.headerFaults.push_back(f);
        return true;
    }
    if (name == "byte-gap" || name == "late") {
        double ms = 0;
        if (!ParseMs(arg, ms) || ms > kMaxMs) return false;
        (name == "late" ? faults.lateMs : faults.byteGapMs) = ms;
        return true;
    }
    if (name == "bad-checksum")
        return ParseNumber(arg, faults.badChecksumEvery) && faults.badChecksumEvery > 0;
    if (name == "break") {
        if (!ParseByte(arg, value)) return false;
        faults.brokenHeaders.insert(value);
        return true;
    }
    return false;
}

bool ParseCodes(const std::string& text, std::vector<std::uint8_t>& codes) {
    codes.clear();
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto comma = text.find(',', start);
        const auto end = comma == std::string::npos ? text.size() : comma;
        std::uint8_t code = 0;
        if (!ParseByte(text.substr(start, end - start), code)) return false;
        codes.push_back(code);
        start = end + 1;
    }
    return !codes.empty();
}

}  // namespace

std::string PrivateLinkDirectory() {
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) return {};
    std::string temp = "/tmp";
    if (const char* dir = std::getenv("TMPDIR"); dir && *dir) temp = dir;
    while (temp.size() > 1 && temp.back() == '/') temp.pop_back();
    return temp + "/cctalk-vbus-" + std::to_string(getuid());
}

std::string DefaultLinkPath() {
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir)
        return std::string(dir) + "/cctalk-vbus";
    return PrivateLinkDirectory() + "/bus";
}

std::optional<std::string> MakePrivateDirectory(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot make " + dir + ": " + std::strerror(errno);
    struct stat st {};
    // lstat: a symbolic link planted in its place is refused, not followed.
    if (::lstat(dir.c_str(), &st) != 0) return "cannot read " + dir + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
        return dir + " is not a private directory of this user (mode 0700, owned by uid " +
               std::to_string(getuid()) + ")";
    return std::nullopt;
}

std::optional<std::string> CheckLinkPath(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat d {};
    if (::stat(dir.c_str(), &d) != 0 || !S_ISDIR(d.st_mode))
        return "no directory " + dir + " for the link " + path;
    const bool othersWrite =
        (d.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (d.st_uid != getuid() && d.st_uid != 0);
    const bool sticky = (d.st_mode & S_ISVTX) != 0;
    if (othersWrite && !sticky)
        return "the directory " + dir + " of the link is writable by other users; choose another --link";
    struct stat l {};
    if (::lstat(path.c_str(), &l) != 0) return std::nullopt;
    if (!S_ISLNK(l.st_mode)) return path + " exists and is not a symbolic link";
    if (othersWrite && l.st_uid != getuid()) return path + " belongs to another user";
    return std::nullopt;
}

std::optional<std::string> ParseOptions(const std::vector<std::string>& args, Options& o) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v, left, right;
        bool ok = true;
        // The time options name their range when refused.
        auto time = [&](const TimeOption& option, double& out) -> std::optional<std::string> {
            if (!value(v)) return "missing value for " + a;
            return ParseTime(option, v, out);
        };
        std::optional<std::string> timeError;
        if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--no-pace") {
            o.line.paced = false;
        } else if (a == "--only") {
            o.only = true;
        } else if (a == "--link") {
            ok = value(o.link) && !o.link.empty();
        } else if (a == "--baud") {
            ok = value(v) && ParseNumber(v, o.line.baud) && o.line.baud > 0;
            o.line.hostRateMatters = true;
        } else if (a == "--delay") {
            double ms = 0;
            timeError = time({"--delay", false, 0}, ms);
            o.responseDelayMs = ms;
        } else if (a == "--device") {
            std::uint8_t address = 0;
            ok = value(v) && SplitPair(v, ':', left, right);
            // An optional third part names the checksum form.
            std::string addressText = right, form;
            if (ok && SplitPair(right, ':', addressText, form)) {
                ok = form == "crc16";
                o.crc16Added.insert(o.added.size());
            }
            ok = ok && ParseByte(addressText, address, 2);
            o.added.emplace_back(left, address);
        } else if (a == "--remove") {
            std::uint8_t address = 0;
            ok = value(v) && ParseByte(v, address);
            o.removed.push_back(address);
        } else if (a == "--move") {
            std::uint8_t from = 0, to = 0;
            ok = value(v) && SplitPair(v, ':', left, right) && ParseByte(left, from) &&
                 ParseByte(right, to, 2);
            o.moved.emplace_back(from, to);
        } else if (a == "--fault") {
            ok = value(v) && ParseFault(v, o.faults);
        } else if (a == "--seed") {
            ok = value(v) && ParseNumber(v, o.seed);
        } else if (a == "--coin-ms") {
            timeError = time({"--coin-ms", false}, o.devices.hopperCoinMs);
        } else if (a == "--credit-ms") {
            timeError = time({"--credit-ms", true}, o.devices.coinCreditMs);
        } else if (a == "--bill-ms") {
            timeError = time({"--bill-ms", true}, o.devices.billCreditMs);
        } else if (a == "--key-ms") {
            timeError = time({"--key-ms", true}, o.devices.keyIntervalMs);
        } else if (a == "--keys") {
            ok = value(v) && ParseCodes(v, o.devices.keyScript);
        } else if (a == "--master") {
            std::uint8_t address = 0;
            ok = value(v) && ParseByte(v, address, 2);
            o.masterPoll = address;
        } else if (a == "--traffic") {
            o.traffic = true;
        } else if (a == "--interval") {
            timeError = time({"--interval", false}, o.masterIntervalMs);
        } else {
            return "unknown option '" + a + "'";
        }
        if (timeError) return timeError;
        if (!ok) return "bad or missing value for " + a;
    }
    if (o.traffic && o.masterPoll) return "--traffic and --master both play the controller; give one";
    return std::nullopt;
}

std::optional<std::string> BuildBus(const Options& o, Bus& bus) {
    if (!o.only) AddDefaultDevices(bus, o.seed, o.devices);
    for (auto address : o.removed) bus.removeAt(address);
    for (auto [from, to] : o.moved) {
        auto* d = bus.deviceAt(from);
        if (!d) return "no device at " + std::to_string(from) + " to move";
        d->setAddress(to);
    }
    for (std::size_t i = 0; i < o.added.size(); ++i) {
        const std::string& kind = o.added[i].first;
        const auto address = o.added[i].second;
        auto device = MakeDevice(kind, address, o.seed + address, o.devices);
        if (!device) return "unknown device kind '" + kind + "'";
        device->setCrc16(o.crc16Added.count(i) > 0);
        // A second device of a kind gets a serial number of its own, as two real ones would.
        const auto sameKind = std::count_if(bus.devices().begin(), bus.devices().end(),
                                            [&](const auto& d) { return d->kind() == kind; });
        device->setSerial(device->identity().serial + static_cast<std::uint32_t>(sameKind));
        bus.add(std::move(device));
    }
    if (o.responseDelayMs)
        for (const auto& d : bus.devices()) d->setResponseDelayMs(*o.responseDelayMs);
    // The host plays the polled device in master mode; a simulated one there would talk over it.
    if (o.masterPoll) bus.removeAt(*o.masterPoll);
    bus.faults() = o.faults;
    return std::nullopt;
}

std::string Usage() {
    std::string kinds;
    for (const auto& k : DeviceKinds()) kinds += (kinds.empty() ? "" : ", ") + k;
    return "Usage: cctalk-vbus [options]\n"
           "A pseudo-terminal that behaves like a ccTalk bus with simulated devices.\n\n"
           "  --link PATH         symbolic link to the terminal (default " +
           DefaultLinkPath() +
           ")\n"
           "  --baud N            line speed for pacing (default 9600); once given, a host whose\n"
           "                      port runs at another rate is noise to the devices\n"
           "  --no-pace           send everything at once, without response delays\n"
           "  --delay MS          response delay of every device (default 2)\n"
           "  --quiet             no frame log\n"
           "  --device KIND:ADDR[:crc16]\n"
           "                      add a device, with :crc16 one that uses the CRC-16 checksum form;\n"
           "                      kinds: " +
           kinds +
           "\n"
           "  --only              no default devices, only those added\n"
           "  --remove ADDR       remove the devices at an address\n"
           "  --move FROM:TO      move a device to another address\n"
           "  --fault FAULT       no-echo | corrupt-echo[:POS] | silent:ADDR | nak:HDR[@ADDR] |\n"
           "                      busy:HDR[@ADDR] | bad-checksum:K (every k-th reply) | break:HDR |\n"
           "                      byte-gap:MS (between an answer's bytes) | late:MS (before answers)\n"
           "  --device KIND:ADDR twice at one address: both answer at once, merged as on the wire\n"
           "  --coin-ms MS        hopper: time per coin paid out (default 200)\n"
           "  --credit-ms MS      coin acceptor: time between coins, 0 for none (default 2500)\n"
           "  --bill-ms MS        bill acceptor: time between bills, 0 for none (default 7000)\n"
           "  --key-ms MS         key panel: time between key events, 0 for none (default 1500)\n"
           "  --keys C,C,...      key panel: play these event codes in a loop instead of random keys\n"
           "  --seed N            seed of every random choice (default 1)\n"
           "  --master ADDR       play the machine's controller, simple-polling ADDR for the host\n"
           "  --interval MS       master and traffic mode: time between frames (default 250)\n"
           "  --traffic           play a busy machine's controller and log the line decoded\n"
           "  --version           print the version and exit\n"
           "  -h, --help          print this text and exit\n";
}

}  // namespace vbus
