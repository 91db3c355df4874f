#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/Device.h"

namespace devices {

// Names from the public tables of what a device says about its make-up, each kind in one table in
// DetailNames.cpp.

// Option flags (213): the name of each set bit, bit 0 first. What the bits mean depends on the kind;
// a set bit the kind's table does not name reads "bit N".
std::vector<std::string> OptionFlagNames(DeviceCategory category, std::uint8_t flags);

// Address mode (169): the name of each set bit, bit 0 first; 0 is "other" (a mode the bits do not
// describe).
std::vector<std::string> AddressModeNames(std::uint8_t mode);

}  // namespace devices
