/*
 * Scans the bus for devices and prints them as a table or as one JSON document. The callback set
 * by AddScanCommand only checks the options and stores a function in context.run; the link is
 * opened when that function is called, and RunScan then converts the command to scan settings,
 * scans and prints. Both output forms take their values from Fields, which fixes the order of the
 * columns, so the table heading and the JSON names have to follow that order.
 */
#include "cli/CliScan.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string_view>

#include "cli/Commands.h"

namespace cli {

namespace {

// Joins the three numbers with dots: 1, 4 and 6 become "1.4.6".
std::string CommsText(const std::array<std::uint8_t, 3>& comms) {
    return std::to_string(comms[0]) + "." + std::to_string(comms[1]) + "." + std::to_string(comms[2]);
}

// The fields of a device in table order, missing ones empty: device texts through deviceText,
// the texts this program makes through ownText, numbers as they are.
using TextFn = std::string (*)(const std::string&);
// The position in this list is the only link between a value and its name. A field added here
// needs an entry at the same place in the heading of ScanTable and in kNames of
// IdentityJsonFields, since both are indexed by it. The address and the serial number bypass the
// text functions, so they stay bare numbers in JSON while the other values are quoted.
std::vector<std::optional<std::string>> Fields(const cctalk::DeviceIdentity& d, TextFn deviceText,
                                               TextFn ownText) {
    // A missing text stays missing and is not passed on as an empty string, which lets the caller
    // write "-" or null for it.
    auto text = [&](const std::optional<std::string>& t) -> std::optional<std::string> {
        return t ? std::optional(deviceText(*t)) : std::nullopt;
    };
    return {std::to_string(d.address),
            ownText(cctalk::FormName(d.checksum)),
            text(d.category),
            text(d.manufacturer),
            text(d.product),
            text(d.buildCode),
            d.serial ? std::optional(std::to_string(*d.serial)) : std::nullopt,
            text(d.softwareRevision),
            d.commsRevision ? std::optional(ownText(CommsText(*d.commsRevision))) : std::nullopt};
}

// Stands in as ownText for the table, where texts made by this program need no conversion.
std::string AsIs(const std::string& text) {
    return text;
}

}  // namespace

// With neither option the forms keep the defaults of ScanSettings. crc16 is tested first and would
// win if both flags were set, a combination the scan command refuses.
cctalk::ScanSettings ScanSettingsOf(const CliCommand& command) {
    using cctalk::ChecksumForm;
    cctalk::ScanSettings settings;
    settings.sweep = command.sweep;
    settings.sweepTimeoutMs = command.timeoutMs;
    if (command.crc16) {
        settings.pollForms = settings.sweepForms = {ChecksumForm::Crc16};
    } else if (command.both) {
        settings.pollForms = settings.sweepForms = {ChecksumForm::Sum8, ChecksumForm::Crc16};
    }
    return settings;
}

std::string ScanTable(const std::vector<cctalk::DeviceIdentity>& devices) {
    const std::vector<std::string> heading{"ADDRESS", "CHECKSUM", "CATEGORY", "MANUFACTURER", "PRODUCT",
                                           "BUILD",   "SERIAL",   "SOFTWARE", "COMMS"};
    // The heading is row 0, so it takes part in the width calculation and is padded like the
    // device rows.
    std::vector<std::vector<std::string>> rows{heading};
    for (const auto& device : devices) {
        std::vector<std::string> row;
        for (const auto& field : Fields(device, Printable, AsIs)) row.push_back(field.value_or("-"));
        rows.push_back(std::move(row));
    }
    std::vector<std::size_t> widths(heading.size(), 0);
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    std::string table;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            // Fills the cell up to its column width plus a gap of two. Under the 7-character
            // heading "ADDRESS", the cell "2" gets 7 - 1 + 2 = 8 spaces. The width is the maximum
            // over the rows, so the subtraction cannot go below zero, and the last cell is left
            // unpadded to avoid trailing blanks.
            if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
        }
        table += line + '\n';
    }
    return table;
}

std::string IdentityJsonFields(const cctalk::DeviceIdentity& device, bool commsRevision) {
    static const char* const kNames[] = {"address",      "checksum",          "category",
                                         "manufacturer", "product",           "build_code",
                                         "serial",       "software_revision", "comms_revision"};
    const auto fields = Fields(device, JsonString, JsonString);
    std::string json;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Skipping by name is possible because the comma depends on the index alone: the first
        // field, the address, is not the one skipped, so the separators stay right.
        if (!commsRevision && std::string_view(kNames[i]) == "comms_revision") continue;
        json += (i ? ",\"" : "\"") + std::string(kNames[i]) + "\":" + fields[i].value_or("null");
    }
    return json + ",\"encryption\":" + EncryptionJson(device.encryption);
}

std::string EncryptionJson(const std::optional<cctalk::EncryptionSupport>& support) {
    return "{\"protocol\":" + JsonString(support ? support->protocolName() : "none") +
           ",\"command\":" + JsonString(support ? support->commandName() : "none") + "}";
}

std::string EncryptionNotes(const std::vector<cctalk::DeviceIdentity>& devices) {
    std::string notes;
    for (const auto& device : devices) {
        const auto& e = device.encryption;
        // No line for a device that gave no encryption answer, nor for one at protocol level 0
        // that does not need the maker's key.
        if (!e || (e->protocolLevel == 0 && !e->needsMakersKey())) continue;
        notes += "address " + std::to_string(device.address) + ": " + e->words();
        // The maker's key comes first: when it is needed, the hint about --bnv is not given even
        // at level 1.
        if (e->needsMakersKey())
            notes += "; what that protects needs the maker's key";
        else if (e->protocolLevel == 1 && !device.category)
            notes += "; talk to it with --crc16 --bnv CODE";  // it said who it is: the code was given
        notes += '\n';
    }
    return notes;
}

std::string ScanJson(const cctalk::ScanResult& result, double seconds) {
    std::string json = "{\"devices\":[";
    // The comma goes in front of later devices only, so an empty result gives "devices":[].
    for (std::size_t n = 0; n < result.devices.size(); ++n)
        json += (n ? ",{" : "{") + IdentityJsonFields(result.devices[n]) + "}";
    // The fixed text takes at most 28 characters, which leaves 35 of the 63 usable ones for the
    // seconds.
    char tail[64];
    std::snprintf(tail, sizeof tail, "],\"swept\":%s,\"seconds\":%.3f}\n", result.swept ? "true" : "false",
                  seconds);
    return json + tail;
}

int RunScan(cctalk::Link& link, const CliCommand& command, std::ostream& out, std::ostream& err) {
    // The steady clock keeps the duration right when the system time is changed during a scan.
    const auto start = std::chrono::steady_clock::now();
    const cctalk::ScanResult result = cctalk::ScanBus(link, ScanSettingsOf(command));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    if (command.json) {
        out << ScanJson(result, took.count());
    } else {
        // Without devices there is no heading either, just the summary line.
        if (!result.devices.empty()) out << ScanTable(result.devices) << EncryptionNotes(result.devices);
        char summary[96];
        std::snprintf(summary, sizeof summary, "%zu device%s found in %.2f s%s\n", result.devices.size(),
                      result.devices.size() == 1 ? "" : "s", took.count(), result.swept ? " (swept)" : "");
        out << summary;
    }
    out.flush();
    // A lost line outranks what was found: the exit code is 2 even when devices have been printed.
    if (result.lineLost) {
        err << "cctalk: port " << command.port << " stopped echoing during the scan; the scan ended early\n";
        return 2;
    }
    return result.devices.empty() ? 1 : 0;
}

}  // namespace cli

namespace cli {

void AddScanCommand(CLI::App& app, CliContext& context) {
    CLI::App* scan = AddCommand(
        app, context, "scan",
        {"cctalk [--port PORT] [--baud RATE] scan [--format text|json] [--timeout-ms N]",
         "       [--crc16|--both] [--sweep]"},
        "scan: an address poll (8-bit form; both forms with --both), then, when nobody answered it or\n"
        "with --sweep, a simple poll to every address 2..255 in both forms (only CRC-16 with --crc16),\n"
        "waiting N ms at each (--timeout-ms, 1..1000, default 10); each device found is asked who it\n"
        "is. Exits 0 when a device was found, 1 when none, 2 on usage errors or a lost port.\n");
    // The options write into these strings during parsing, after this function has returned, so
    // they are shared with the callback to keep them alive. They are text rather than numbers so
    // that the callback can word the errors itself, and empty means not given.
    auto format = std::make_shared<std::string>();
    auto timeout = std::make_shared<std::string>();
    scan->add_option("--format", *format, "text (a table) or json");
    scan->add_option("--timeout-ms", *timeout, "a sweep's wait at each address, 1..1000 ms");
    scan->add_flag("--both", context.command.both, "both checksum forms, at the address poll too");
    scan->add_flag("--sweep", context.command.sweep, "a simple poll to every address, no address poll");
    scan->callback([&context, format, timeout] {
        CliCommand& command = context.command;
        command.kind = CliCommand::Kind::Scan;
        if (!format->empty()) {
            if (*format != "text" && *format != "json")
                return context.fail("unknown format '" + *format + "' (text or json)");
            command.json = *format == "json";
        }
        if (!timeout->empty()) {
            long long ms = 0;
            // ParseNumber checks only the upper limit, so zero is refused separately; 0x0A is
            // accepted and means 10 ms.
            if (!ParseNumber(*timeout, cctalk::kMaxSweepTimeoutMs, ms) || ms < 1)
                return context.fail("--timeout-ms needs a number from 1 to " +
                                    std::to_string(cctalk::kMaxSweepTimeoutMs) + ", not '" + *timeout + "'");
            command.timeoutMs = static_cast<int>(ms);
        }
        if (context.crc16 && command.both) return context.fail("--crc16 and --both exclude each other");
        // The command is read through context when the scan runs, not copied here, so context must
        // outlive the parsing. A failed check above returns before this assignment.
        context.run = [&context] {
            return WithLink(context, [&context](cctalk::Link& link) {
                return RunScan(link, context.command, context.out, context.err);
            });
        };
    });
}

}  // namespace cli
