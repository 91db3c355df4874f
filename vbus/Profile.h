#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cctalk/PacketCipher.h"

namespace vbus {

// One device of a bus profile, as the file describes it.
struct ProfileDevice {
    std::string kind;
    std::uint8_t address = 0;
    std::string option;  // a kind's option: "inhibited", "zeros", "serial", "simple"
    bool crc16 = false;
    std::optional<std::uint32_t> pin;
    std::optional<cctalk::EncryptionCode> bnv;  // packet encryption with this code (crc16 only)
    std::optional<std::uint32_t> serial;
    std::optional<double> delayMs;
};

// The devices of a bus, read from a YAML file (cctalk-vbus --profile FILE).
struct Profile {
    std::vector<ProfileDevice> devices;
};

// Reads and checks a whole profile; nullopt with "NAME:LINE:COLUMN: what is wrong" in error.
std::optional<Profile> ParseProfile(const std::string& text, const std::string& name, std::string& error);
std::optional<Profile> ReadProfile(const std::string& path, std::string& error);

// The shipped profile that is the default bus, by its file name.
inline constexpr const char* kDefaultProfileName = "default-bus.yaml";
// Where the default profile is looked for, in order: beside the program (the build tree), then the
// installed data directory, found from the program's folder and by its configured path.
std::vector<std::string> DefaultProfileCandidates(const std::string& programDir);
// The first candidate that can be read, read and checked; nullopt with why in error.
std::optional<Profile> ReadDefaultProfile(const std::string& programDir, std::string& error);

}  // namespace vbus
