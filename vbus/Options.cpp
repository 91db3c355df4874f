#include "vbus/Options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "vbus/BusProgram.h"
#include "vbus/devices/SimulatedBillValidator.h"
#include "vbus/devices/SimulatedCoinAcceptor.h"

namespace vbus {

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

namespace {

// The devices of a profile that keep a moved address, by their place in it.
std::vector<std::size_t> Keeping(const Profile& profile, const std::vector<DeviceModel*>& placed) {
    std::vector<std::size_t> keeping;
    for (std::size_t i = 0; i < profile.devices.size(); ++i)
        if (profile.devices[i].keepAddress && placed[i]) keeping.push_back(i);
    return keeping;
}

// Puts the addresses the state file kept back on the profile's devices.
std::optional<std::string> RestoreAddresses(const Profile& profile, const std::vector<DeviceModel*>& placed) {
    if (Keeping(profile, placed).empty()) return std::nullopt;
    std::string error;
    const auto kept = ReadKeptAddresses(profile.statePath, error);
    if (!kept) return error;
    for (const KeptAddress& k : *kept)
        if (k.place < placed.size() && placed[k.place] && profile.devices[k.place].keepAddress &&
            profile.devices[k.place].kind == k.kind)
            placed[k.place]->setAddress(k.address);
    return std::nullopt;
}

// Keeps the state file up to date whenever the host moves a device that keeps its address.
void WatchAddresses(const Profile& profile, const std::vector<DeviceModel*>& placed, Bus& bus) {
    const auto keeping = Keeping(profile, placed);
    if (keeping.empty()) return;
    auto written = std::make_shared<std::vector<KeptAddress>>();
    for (auto i : keeping) written->push_back({i, placed[i]->kind(), placed[i]->address()});
    bus.setAddressWatch([path = profile.statePath, placed, keeping, written] {
        std::vector<KeptAddress> now;
        for (auto i : keeping) now.push_back({i, placed[i]->kind(), placed[i]->address()});
        const bool same = std::equal(now.begin(), now.end(), written->begin(), written->end(),
                                     [](const auto& a, const auto& b) { return a.address == b.address; });
        if (same) return;
        if (auto why = WriteKeptAddresses(path, now)) WriteLine("state: " + *why);
        *written = std::move(now);
    });
}

// The coin or bill table, sorter paths and scaling of a profile's device.
std::optional<std::string> ApplyTables(const ProfileDevice& p, DeviceModel& device) {
    if (p.channels) {
        auto* acceptor = dynamic_cast<SimulatedCreditAcceptor*>(&device);
        if (!acceptor) return p.kind + " has no coin or bill table";
        for (int channel = 1; channel <= SimulatedCreditAcceptor::kChannels; ++channel)
            acceptor->setChannel(channel, "");
        for (const auto& [channel, c] : *p.channels) {
            if (!acceptor->setChannel(channel, c.id))
                return "channel " + std::to_string(channel) + ": ID '" + c.id + "' does not fit";
            if (auto* coin = dynamic_cast<SimulatedCoinAcceptor*>(&device); coin && c.path)
                coin->setSorterPath(channel, *c.path);
        }
    }
    if (p.defaultPath)
        if (auto* coin = dynamic_cast<SimulatedCoinAcceptor*>(&device)) coin->setDefaultPath(*p.defaultPath);
    if (p.scaling) {
        auto* bill = dynamic_cast<SimulatedBillValidator*>(&device);
        if (!bill) return p.kind + " has no scaling";
        std::vector<CountryScaling> table;
        for (const auto& s : *p.scaling) table.push_back({s.country, s.factor, s.decimals});
        bill->setScaling(std::move(table));
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> BuildBus(const Options& o, Bus& bus) {
    std::vector<DeviceModel*> placed;
    if (o.profile) {
        for (const ProfileDevice& p : o.profile->devices) {
            auto device = MakeDevice(p.kind, p.address, o.seed + p.address, o.devices, p.option);
            if (!device) return "unknown device kind '" + p.kind + "'";
            device->setCrc16(p.crc16);
            if (p.pin) device->setPin(*p.pin);
            if (p.bnv) device->setPacketCode(*p.bnv);
            if (p.serial) device->setSerial(*p.serial);
            if (p.delayMs) device->setResponseDelayMs(*p.delayMs);
            Identity identity = device->identity();
            if (p.manufacturer) identity.manufacturer = *p.manufacturer;
            if (p.product) identity.product = *p.product;
            if (p.build) identity.buildCode = *p.build;
            device->setIdentity(identity);
            if (p.storage && !device->reshapeStorage(*p.storage)) return p.kind + " keeps no host data";
            if (auto error = ApplyTables(p, *device)) return error;
            if (p.groups && !device->setAnswered(*p.groups)) return p.kind + ": unknown group";
            if (p.keepAddress) {
                identity = device->identity();
                identity.addressMode = kAddressKept;
                device->setIdentity(identity);
            }
            if (p.faulty) bus.setDeviceFaults(*device, p.faults);
            placed.push_back(&bus.add(std::move(device)));
        }
        // Where the host last moved them, before the command line moves or removes any.
        if (auto error = RestoreAddresses(*o.profile, placed)) return error;
    } else if (!o.only) {
        AddDefaultDevices(bus, o.seed, o.devices);
    }
    for (auto address : o.removed) bus.removeAt(address);
    for (auto [from, to] : o.moved) {
        auto* d = bus.deviceAt(from);
        if (!d) return "no device at " + std::to_string(from) + " to move";
        d->setAddress(to);
    }
    for (std::size_t i = 0; i < o.added.size(); ++i) {
        const std::string& kind = o.added[i].first;
        const auto address = o.added[i].second;
        const auto option = o.addedOption.find(i);
        auto device = MakeDevice(kind, address, o.seed + address, o.devices,
                                 option == o.addedOption.end() ? "" : option->second);
        if (!device) return "unknown device kind '" + kind + "'";
        device->setCrc16(o.crc16Added.count(i) > 0);
        if (const auto pin = o.addedPin.find(i); pin != o.addedPin.end()) device->setPin(pin->second);
        if (const auto code = o.addedCode.find(i); code != o.addedCode.end())
            device->setPacketCode(code->second);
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
    if (o.profile) {
        // A device taken off the bus since (--remove, --master) keeps nothing.
        for (auto& d : placed)
            if (std::none_of(bus.devices().begin(), bus.devices().end(),
                             [d](const auto& on) { return on.get() == d; }))
                d = nullptr;
        WatchAddresses(*o.profile, placed, bus);
    }
    return std::nullopt;
}

}  // namespace vbus
