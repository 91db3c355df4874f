#pragma once

#include <cstdint>
#include <string>

#include "cli/DeviceCommands.h"
#include "devices/Device.h"

// What the service verbs say when a device does not do what they asked.
namespace cli {

// One "cctalk: ..." line on err; the exit code 1.
int Fail(DeviceIo& io, const std::string& line);

// The words for a transaction that did not end in a clean ACK; silence names the PIN.
std::string Why(std::uint8_t address, const std::string& what, devices::Outcome outcome);

}  // namespace cli
