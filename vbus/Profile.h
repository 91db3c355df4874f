#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cctalk/PacketCipher.h"
#include "vbus/Bus.h"
#include "vbus/devices/DeviceModel.h"

namespace vbus {

// One channel of a coin or bill table: the ID it is programmed with and, for a coin, its sorter path.
struct ProfileChannel {
    std::string id;
    std::optional<std::uint8_t> path;
};

// The scaling of one country's bill value codes (156).
struct ProfileScaling {
    std::string country;
    std::uint16_t factor = 0;
    std::uint8_t decimals = 0;
};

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
    // Identity strings in place of the kind's own (246 manufacturer, 244 product, 192 build code).
    std::optional<std::string> manufacturer, product, build;
    std::optional<DataStorage> storage;  // the shape of the host data (216/215/214)
    // The coin or bill table by channel (1..16), in place of the kind's own; unlisted channels are
    // not programmed.
    std::optional<std::vector<std::pair<int, ProfileChannel>>> channels;
    std::optional<std::uint8_t> defaultPath;             // coin: the sorter's default path
    std::optional<std::vector<ProfileScaling>> scaling;  // bill: per country
    std::optional<std::vector<std::string>> groups;      // the optional groups answered; all when unset
    std::optional<double> byteGapMs;                     // silence between the bytes of its answers
    Faults faults;                                       // its own faults, on top of the bus's
    bool faulty = false;                                 // whether faults holds any
    bool keepAddress = false;  // an address moved by 251 or 250 survives a restart (in the profile's state)
};

// The devices of a bus, read from a YAML file (cctalk-vbus --profile FILE).
struct Profile {
    std::vector<ProfileDevice> devices;
    // The file that keeps the addresses of keep_address devices across restarts; empty when none.
    std::string statePath;
};

// Reads and checks a whole profile; nullopt with "NAME:LINE:COLUMN: what is wrong" in error.
std::optional<Profile> ParseProfile(const std::string& text, const std::string& name, std::string& error);
std::optional<Profile> ReadProfile(const std::string& path, std::string& error);

// The addresses that keep_address devices moved to, by their place in the profile (0 first), with the
// kind that was there, so a profile edited since does not move another device.
struct KeptAddress {
    std::size_t place = 0;
    std::string kind;
    std::uint8_t address = 0;
};
// The state file's text, named name in messages; nullopt with "NAME:LINE:COLUMN: why" when unusable.
std::optional<std::vector<KeptAddress>> ParseKeptAddresses(const std::string& text, const std::string& name,
                                                           std::string& error);
// Reads the state file; an empty list when it does not exist yet, nullopt with why when it is unusable.
std::optional<std::vector<KeptAddress>> ReadKeptAddresses(const std::string& path, std::string& error);
// Writes it whole (a new file put in place of the old), the error when it cannot be.
std::optional<std::string> WriteKeptAddresses(const std::string& path, const std::vector<KeptAddress>& kept);

// The shipped profile that is the default bus, by its file name.
inline constexpr const char* kDefaultProfileName = "default-bus.yaml";
// Where the default profile is looked for, in order: beside the program (the build tree), then the
// installed data directory, found from the program's folder and by its configured path.
std::vector<std::string> DefaultProfileCandidates(const std::string& programDir);
// The first candidate that can be read, read and checked; nullopt with why in error.
std::optional<Profile> ReadDefaultProfile(const std::string& programDir, std::string& error);

}  // namespace vbus
