#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vbus/devices/DeviceModel.h"

namespace vbus {

// Timing of the devices whose state changes over time.
struct DeviceSettings {
    double hopperCoinMs = 200;
    double coinCreditMs = 2500;
    double billCreditMs = 7000;
    double keyIntervalMs = 1500;
    double keyHoldMs = 300;
    double escrowMs = 30000;              // a bill left in escrow this long goes back
    std::vector<std::uint8_t> keyScript;  // empty: random keys
};

// One kind of simulated device: its name on the command line, its address on the default bus, the
// options it takes (empty when none), the optional groups it answers (OptionalGroups) and how one
// is made.
struct DeviceKind {
    using Factory = std::function<std::unique_ptr<DeviceModel>(
        std::uint8_t address, unsigned seed, const DeviceSettings& settings, const std::string& option)>;
    std::string name;
    std::uint8_t defaultAddress;
    std::vector<std::string> options;
    std::vector<std::string> groups;
    Factory make;
};

// Every kind, in the order of the default bus: a new kind is one row here and one file.
const std::vector<DeviceKind>& DeviceKindTable();

// The optional groups of the kind; empty for a kind not in the table.
const std::vector<std::string>& KindGroups(const std::string& kind);

// Kind names accepted by MakeDevice, in the order of the default bus.
const std::vector<std::string>& DeviceKinds();
// nullptr for an unknown kind or an option the kind does not take. Options: "inhibited" for a coin
// acceptor that powers up with everything inhibited; "zeros", "serial" or "simple" for a hopper's
// payout form.
std::unique_ptr<DeviceModel> MakeDevice(const std::string& kind, std::uint8_t address, unsigned seed,
                                        const DeviceSettings& settings = {}, const std::string& option = {});
// Whether MakeDevice takes the option for the kind.
bool DeviceTakesOption(const std::string& kind, const std::string& option);
// The default bus: kind and address of each device, matching the window's default addresses.
const std::vector<std::pair<std::string, std::uint8_t>>& DefaultDevices();

}  // namespace vbus
