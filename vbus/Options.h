#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vbus/Bus.h"
#include "vbus/LineEngine.h"
#include "vbus/Profile.h"
#include "vbus/devices/DeviceKinds.h"

namespace vbus {

// Everything the command line of cctalk-vbus can set.
struct Options {
    std::string link;  // empty: DefaultLinkPath()
    std::string port;  // a real serial port to play the devices on, in place of a pseudo-terminal
    LineSettings line;
    bool quiet = false;
    bool help = false;
    bool version = false;
    std::optional<double> responseDelayMs;  // every device's; each keeps its own default otherwise
    bool only = false;                      // no default devices, only those given
    std::optional<Profile> profile;         // --profile: its devices in place of the default bus
    std::string profileError;               // why the profile was refused: a fault of the file, not of usage
    std::vector<std::pair<std::string, std::uint8_t>> added;
    std::set<std::size_t> crc16Added;                // positions in added of devices in the CRC-16 form
    std::map<std::size_t, std::string> addedOption;  // a device's option ("inhibited", "serial", ...)
    std::map<std::size_t, std::uint32_t> addedPin;   // a device that starts with a PIN set
    std::map<std::size_t, cctalk::EncryptionCode> addedCode;  // a device with packet encryption
    std::vector<std::uint8_t> removed;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> moved;
    Faults faults;
    DeviceSettings devices;
    unsigned seed = 1;
    std::optional<std::uint8_t> masterPoll;
    double masterIntervalMs = 250;
    bool traffic = false;        // play a busy machine controller; the log is the decoded line
    std::string control;         // the control socket; empty: DefaultControlPath() of the link
    bool controlClient = false;  // "cctalk-vbus control": send controlLines and print the answers
    std::vector<std::string> controlLines;
    std::string replay;  // a capture whose devices answer in place of the simulated ones
    bool loop = false;   // replay: after a request's last recorded answer, start again from its first
};

// Reads one fault as --fault takes it ("nak:231@10", "byte-gap:2") into faults; false when it is none.
bool ParseFault(const std::string& text, Faults& faults);

// Fills options from the arguments (argv[0] skipped); the error text when one is not understood.
std::optional<std::string> ParseOptions(const std::vector<std::string>& args, Options& options);
std::string Usage();

// $XDG_RUNTIME_DIR/cctalk-vbus; without it, bus in the private directory cctalk-vbus-$UID of the
// temporary folder ($TMPDIR, else /tmp), which PrivateLinkDirectory() names.
std::string DefaultLinkPath();
// The private directory of the default link when there is no runtime directory; empty otherwise.
std::string PrivateLinkDirectory();
// Makes the directory with mode 0700 when it is missing; the error when it is not a directory
// that this user owns and nobody else may enter.
std::optional<std::string> MakePrivateDirectory(const std::string& dir);
// Whether a link may be made at path without another local user being able to take it over:
// its directory must not be writable by anybody else unless it has the sticky bit, and whatever
// is already at the path must be a symbolic link of ours. The error when not.
std::optional<std::string> CheckLinkPath(const std::string& path);

// Puts the devices the options ask for on the bus; the error text when an address is taken twice
// by a move or a device is missing.
std::optional<std::string> BuildBus(const Options& options, Bus& bus);

}  // namespace vbus
