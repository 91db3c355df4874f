#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/Device.h"
#include "devices/ServiceJobs.h"

namespace devices {

// What a device says of its make-up beyond who it is. A field is nullopt when the device refused
// or did not answer its question, or answered something that does not decode.
struct DeviceDetails {
    std::optional<std::uint32_t> romChecksum;             // 197, the four bytes lowest first
    std::optional<std::vector<std::string>> optionFlags;  // 213, the names of the set bits
    std::optional<std::string> created;                   // 196 with 170, "2024-03-15"
    std::optional<std::string> modified;                  // 195 with 170
    std::optional<StorageInfo> dataStorage;               // 216
    std::optional<std::vector<std::string>> addressMode;  // 169, the names of the set bits
};

// Asks 197, 213, 196, 195, then 170 when a date came, 216 and 169; the option flags are named for
// the category's table.
DeviceDetails ReadDetails(Device& device, DeviceCategory category);

// A date code (196/195: day in bits 0-4, month in 5-8, years after the base year in 9-13) as an ISO
// date; nullopt for a month or day that cannot be.
std::optional<std::string> DateText(std::uint16_t code, int baseYear);

}  // namespace devices
