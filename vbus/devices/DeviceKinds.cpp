#include "vbus/devices/DeviceKinds.h"

#include <algorithm>

#include "vbus/devices/SimulatedBillValidator.h"
#include "vbus/devices/SimulatedButtonReader.h"
#include "vbus/devices/SimulatedCoinAcceptor.h"
#include "vbus/devices/SimulatedCounterBank.h"
#include "vbus/devices/SimulatedHopper.h"
#include "vbus/devices/SimulatedKeyPanel.h"
#include "vbus/devices/SimulatedLampDriver.h"
#include "vbus/devices/SimulatedLedDisplay.h"
#include "vbus/devices/SimulatedMemoryModule.h"

namespace vbus {

namespace {

// For the kinds whose device needs nothing but its address and seed.
template <typename Device>
DeviceKind::Factory Plain() {
    return [](std::uint8_t address, unsigned seed, const DeviceSettings&, const std::string&) {
        return std::make_unique<Device>(address, seed);
    };
}

// 111's command level for DES: a hopper that wants every dispense enciphered with the maker's key.
constexpr std::uint8_t kDesCommandLevel = 101;

SimulatedHopper::Form HopperForm(const std::string& option) {
    if (option == "serial") return SimulatedHopper::Form::Serial;
    if (option == "simple") return SimulatedHopper::Form::Simple;
    return SimulatedHopper::Form::Zeros;
}

}  // namespace

const std::vector<DeviceKind>& DeviceKindTable() {
    using S = const DeviceSettings&;
    using O = const std::string&;
    // What every device answers whatever its kind: the PIN, baud switching and moving its address.
    const std::vector<std::string> kCoreGroups{"pin", "baud", "address"};
    static const std::vector<DeviceKind> kinds{
        {"memory", 2, {}, {"storage", "pin", "baud", "address"}, Plain<SimulatedMemoryModule>()},
        {"hopper",
         3,
         {"zeros", "serial", "simple", "des"},
         {"storage", "dates", "pin", "baud", "address"},
         [](std::uint8_t a, unsigned seed, S s, O option) {
             auto hopper = std::make_unique<SimulatedHopper>(a, seed, s.hopperCoinMs, HopperForm(option));
             if (option == "des") hopper->setCommandLevel(kDesCommandLevel);
             return hopper;
         }},
        {"lamps", 5, {}, kCoreGroups, Plain<SimulatedLampDriver>()},
        {"counters", 6, {}, kCoreGroups, Plain<SimulatedCounterBank>()},
        {"button", 7, {}, kCoreGroups, Plain<SimulatedButtonReader>()},
        {"coin",
         10,
         {"inhibited"},
         {"storage", "dates", "pin", "baud", "address", "sorter", "audit", "teach", "accept_limit"},
         [](std::uint8_t a, unsigned seed, S s, O option) {
             return std::make_unique<SimulatedCoinAcceptor>(a, seed, s.coinCreditMs, option == "inhibited");
         }},
        {"bill",
         40,
         {},
         {"storage", "dates", "pin", "baud", "address", "audit"},
         [](std::uint8_t a, unsigned seed, S s, O) {
             return std::make_unique<SimulatedBillValidator>(a, seed, s.billCreditMs, s.escrowMs);
         }},
        {"keys",
         71,
         {},
         kCoreGroups,
         [](std::uint8_t a, unsigned seed, S s, O) {
             return std::make_unique<SimulatedKeyPanel>(a, seed, s.keyIntervalMs, s.keyHoldMs, s.keyScript);
         }},
        {"display", 100, {}, kCoreGroups, Plain<SimulatedLedDisplay>()},
    };
    return kinds;
}

namespace {

const DeviceKind* FindKind(const std::string& name) {
    const auto& kinds = DeviceKindTable();
    const auto it =
        std::find_if(kinds.begin(), kinds.end(), [&](const DeviceKind& k) { return k.name == name; });
    return it == kinds.end() ? nullptr : &*it;
}

}  // namespace

const std::vector<std::string>& KindGroups(const std::string& kind) {
    static const std::vector<std::string> kNone;
    const DeviceKind* found = FindKind(kind);
    return found ? found->groups : kNone;
}

const std::vector<std::string>& DeviceKinds() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const auto& kind : DeviceKindTable()) list.push_back(kind.name);
        return list;
    }();
    return names;
}

const std::vector<std::pair<std::string, std::uint8_t>>& DefaultDevices() {
    static const std::vector<std::pair<std::string, std::uint8_t>> devices = [] {
        std::vector<std::pair<std::string, std::uint8_t>> list;
        for (const auto& kind : DeviceKindTable()) list.emplace_back(kind.name, kind.defaultAddress);
        return list;
    }();
    return devices;
}

bool DeviceTakesOption(const std::string& kind, const std::string& option) {
    if (option.empty()) return true;
    const DeviceKind* found = FindKind(kind);
    return found && std::find(found->options.begin(), found->options.end(), option) != found->options.end();
}

std::unique_ptr<DeviceModel> MakeDevice(const std::string& kind, std::uint8_t address, unsigned seed,
                                        const DeviceSettings& settings, const std::string& option) {
    const DeviceKind* found = FindKind(kind);
    if (!found || !DeviceTakesOption(kind, option)) return nullptr;
    return found->make(address, seed, settings, option);
}

}  // namespace vbus
