#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "cli/CliContext.h"
#include "cli/DeviceCommands.h"
#include "devices/Device.h"

// What the device commands share while they register and run.
namespace cli {

// The ADDRESS and --format every device command takes, as given.
struct DeviceArgs {
    std::vector<std::string> words;
    std::string format;
};

// Adds ADDRESS (and the other positionals named in `more`) and --format (text plus json or jsonl).
std::shared_ptr<DeviceArgs> AddDeviceArgs(CLI::App& command, const std::string& more, bool running);

// The address (1..255) of the first word; false (and the usage error set) when it is bad.
bool ReadAddress(CliContext& context, const std::string& name, const std::vector<std::string>& words,
                 std::uint8_t& address);

// Reads the category (245) before a verb that works on one kind of device. Empty when the device
// at the address is one of `wanted`; else the exit code (1), with one line on err: no reply, or
// what is there and which verb fits it.
std::optional<int> CheckKind(devices::Device& device, std::initializer_list<devices::DeviceCategory> wanted,
                             DeviceIo& io);

// Sets the context to open the port and run body over it with the real clock and Ctrl+C, after the
// device at the verb's address passed the encryption check and took the --pin given.
void RunOnDevice(CliContext& context, std::function<int(cctalk::Link&, DeviceIo&)> body);
// The same for a job on the whole bus (address resolve): no one device to check or give a PIN.
void RunOnBus(CliContext& context, std::function<int(cctalk::Link&, DeviceIo&)> body);

}  // namespace cli
