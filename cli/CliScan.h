#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cctalk/BusScan.h"
#include "cctalk/TextEscape.h"
#include "cli/CliOptions.h"

namespace cli {

// The scan settings a command line asks for: without --crc16 or --both the address poll uses the
// 8-bit form and a sweep tries both.
cctalk::ScanSettings ScanSettingsOf(const CliCommand& command);

using cctalk::JsonString;
using cctalk::Printable;
// The identity as "name":value pairs (no braces), a missing field null, named as scan names them;
// without commsRevision, no "comms_revision" (info gives it as three numbers of its own).
std::string IdentityJsonFields(const cctalk::DeviceIdentity& device, bool commsRevision = true);

// {"protocol":...,"command":...} as 111 named them; "none" for both when the device gave no answer.
std::string EncryptionJson(const std::optional<cctalk::EncryptionSupport>& support);
// One line per device with encryption of any kind: its address, the encryption in words and what
// this tool can do with it; empty when no device has any.
std::string EncryptionNotes(const std::vector<cctalk::DeviceIdentity>& devices);

// One aligned table: a heading, then a row per device; a missing field reads "-".
std::string ScanTable(const std::vector<cctalk::DeviceIdentity>& devices);
// One JSON document: the devices (a missing field is null), whether it swept, the seconds taken.
std::string ScanJson(const cctalk::ScanResult& result, double seconds);

// Scans and prints; 0 when a device was found, 1 when none, 2 when the line was lost (the devices
// found so far are printed first, then the error on err).
int RunScan(cctalk::Link& link, const CliCommand& command, std::ostream& out, std::ostream& err);

}  // namespace cli
