#include "vbus/Profile.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "vbus/devices/DeviceKinds.h"

namespace vbus {

namespace {

// A fault in the file, where it is.
struct ProfileFault {
    YAML::Mark mark;
    std::string message;
};

[[noreturn]] void Fail(const YAML::Node& node, const std::string& message) {
    throw ProfileFault{node.Mark(), message};
}

std::uint64_t Number(const YAML::Node& node, const std::string& key, std::uint64_t low, std::uint64_t high) {
    const std::string text = node.IsScalar() ? node.Scalar() : std::string();
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        Fail(node,
             key + " takes " + std::to_string(low) + ".." + std::to_string(high) + ", not '" + text + "'");
    return value;
}

std::string Text(const YAML::Node& node, const std::string& key) {
    if (!node.IsScalar()) Fail(node, key + " takes a word");
    return node.Scalar();
}

ProfileDevice ReadDevice(const YAML::Node& node, std::set<std::uint8_t>& clashing,
                         std::map<std::uint8_t, YAML::Node>& taken) {
    if (!node.IsMap()) Fail(node, "a device is a map of kind, address and settings");
    ProfileDevice d;
    bool clash = false;
    for (const auto& entry : node) {
        const std::string key = entry.first.Scalar();
        const YAML::Node& value = entry.second;
        if (key == "kind") {
            d.kind = Text(value, key);
            const auto& kinds = DeviceKinds();
            if (std::find(kinds.begin(), kinds.end(), d.kind) == kinds.end()) {
                std::string list;
                for (const auto& k : kinds) list += (list.empty() ? "" : ", ") + k;
                Fail(value, "kind '" + d.kind + "' is not one of " + list);
            }
        } else if (key == "address") {
            d.address = static_cast<std::uint8_t>(Number(value, key, 2, 255));
        } else if (key == "option") {
            d.option = Text(value, key);
        } else if (key == "checksum") {
            const std::string form = Text(value, key);
            if (form != "sum8" && form != "crc16")
                Fail(value, "checksum takes sum8 or crc16, not '" + form + "'");
            d.crc16 = form == "crc16";
        } else if (key == "pin") {
            // Never quoted back: a PIN does not go into a message.
            const std::string text = value.IsScalar() ? value.Scalar() : std::string();
            std::uint64_t pin = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pin);
            if (text.empty() || ec != std::errc() || end != text.data() + text.size() || pin < 1 ||
                pin > 0xFFFFFFFFu)
                Fail(value, "pin takes 1..4294967295");
            d.pin = static_cast<std::uint32_t>(pin);
        } else if (key == "bnv") {
            // Never quoted back, as a PIN is not.
            std::string why;
            d.bnv = cctalk::EncryptionCode::parse(value.IsScalar() ? value.Scalar() : std::string(), &why);
            if (!d.bnv) Fail(value, "bnv: " + why);
        } else if (key == "serial") {
            d.serial = static_cast<std::uint32_t>(Number(value, key, 0, 0xFFFFFF));
        } else if (key == "delay_ms") {
            d.delayMs = static_cast<double>(Number(value, key, 0, 3'600'000));
        } else if (key == "clash") {
            const std::string flag = Text(value, key);
            if (flag != "true" && flag != "false")
                Fail(value, "clash takes true or false, not '" + flag + "'");
            clash = flag == "true";
        } else {
            Fail(entry.first, "unknown key '" + key +
                                  "' (kind, address, option, checksum, pin, bnv, serial, delay_ms, clash)");
        }
    }
    if (d.kind.empty()) Fail(node, "a device needs a kind");
    if (d.bnv && !d.crc16) Fail(node["bnv"], "bnv needs checksum: crc16 (packet encryption is CRC-16 only)");
    if (d.address == 0) Fail(node, "a device needs an address");
    if (!DeviceTakesOption(d.kind, d.option))
        Fail(node["option"], d.kind + " takes no option '" + d.option + "'");
    // Two devices may share an address only when the profile says both mean it.
    if (const auto it = taken.find(d.address); it != taken.end()) {
        if (!clash || !clashing.count(d.address))
            Fail(node, "address " + std::to_string(d.address) + " is taken by the device at line " +
                           std::to_string(it->second.Mark().line + 1) + " (say clash: true on both)");
    } else {
        taken.emplace(d.address, node);
        if (clash) clashing.insert(d.address);
    }
    return d;
}

}  // namespace

std::optional<Profile> ParseProfile(const std::string& text, const std::string& name, std::string& error) {
    const auto where = [&](const YAML::Mark& mark) {
        return name + ":" + std::to_string(mark.line + 1) + ":" + std::to_string(mark.column + 1) + ": ";
    };
    try {
        const YAML::Node root = YAML::Load(text);
        if (!root.IsMap()) Fail(root, "a profile is a map with a list of devices");
        Profile profile;
        for (const auto& entry : root)
            if (entry.first.Scalar() != "devices")
                Fail(entry.first, "unknown key '" + entry.first.Scalar() + "' (devices)");
        const YAML::Node devices = root["devices"];
        if (!devices || !devices.IsSequence()) Fail(root, "a profile needs a list of devices");
        std::set<std::uint8_t> clashing;
        std::map<std::uint8_t, YAML::Node> taken;
        for (const auto& node : devices) profile.devices.push_back(ReadDevice(node, clashing, taken));
        return profile;
    } catch (const ProfileFault& fault) {
        error = where(fault.mark) + fault.message;
    } catch (const YAML::Exception& e) {
        error = where(e.mark) + e.msg;
    }
    return std::nullopt;
}

std::optional<Profile> ReadProfile(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParseProfile(text.str(), path, error);
}

std::vector<std::string> DefaultProfileCandidates(const std::string& programDir) {
    std::vector<std::string> folders;
    if (!programDir.empty()) {
        folders.push_back(programDir);
#ifdef CCTALK_VBUS_DATA_FROM_BIN
        folders.push_back(programDir + "/" + CCTALK_VBUS_DATA_FROM_BIN);
#endif
    }
#ifdef CCTALK_VBUS_DATA_DIR
    folders.push_back(CCTALK_VBUS_DATA_DIR);
#endif
    std::vector<std::string> candidates;
    for (const auto& folder : folders) {
        const std::string path = folder + "/" + kDefaultProfileName;
        if (std::find(candidates.begin(), candidates.end(), path) == candidates.end())
            candidates.push_back(path);
    }
    return candidates;
}

std::optional<Profile> ReadDefaultProfile(const std::string& programDir, std::string& error) {
    const auto candidates = DefaultProfileCandidates(programDir);
    for (const auto& path : candidates)
        if (std::ifstream(path)) return ReadProfile(path, error);
    error = std::string("no default bus: ") + kDefaultProfileName + " is not in";
    for (const auto& path : candidates) error += " " + path.substr(0, path.find_last_of('/'));
    return std::nullopt;
}

}  // namespace vbus
