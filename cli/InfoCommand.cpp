// info and selfcheck: who a device is, how it tests itself, and what its category holds.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "cli/CliScan.h"
#include "cli/Commands.h"
#include "cli/DeviceCommon.h"
#include "cli/DeviceText.h"
#include "cli/EncryptionCommand.h"
#include "devices/BillValidator.h"
#include "devices/CoinAcceptor.h"
#include "devices/DeviceDetails.h"
#include "devices/DeviceNames.h"
#include "devices/Hopper.h"

namespace cli {

namespace {

using devices::Outcome;

std::string SelfCheckText(const devices::Reply<devices::SelfCheck>& check) {
    if (!check.ok()) return std::string("no answer (") + devices::OutcomeText(check.outcome) + ")";
    std::string text =
        check.value.passed() ? "OK" : "fault " + std::to_string(check.value.code) + ": " + check.value.name;
    if (check.value.extra) text += " (extra byte " + std::to_string(*check.value.extra) + ")";
    return text;
}

std::string SelfCheckJson(const devices::Reply<devices::SelfCheck>& check) {
    if (!check.ok()) return "null";
    return "{\"code\":" + std::to_string(check.value.code) + ",\"name\":" + JsonString(check.value.name) +
           ",\"extra\":" + JsonOrNull(check.value.extra) + "}";
}

std::string MasterJson(const devices::Reply<bool>& master) {
    return master.ok() ? (master.value ? "\"accept\"" : "\"inhibit\"") : "null";
}
std::string MasterText(const devices::Reply<bool>& master) {
    return master.ok() ? (master.value ? "accept" : "inhibit")
                       : std::string("-  (") + OutcomeText(master.outcome) + ")";
}

std::string YesNo(std::optional<bool> value) {
    return value ? (*value ? "yes" : "no") : "-";
}

std::string NamesJson(const std::optional<std::vector<std::string>>& names) {
    if (!names) return "null";
    std::string json = "[";
    for (std::size_t i = 0; i < names->size(); ++i) json += (i ? "," : "") + JsonString((*names)[i]);
    return json + "]";
}
std::string NamesText(const std::optional<std::vector<std::string>>& names) {
    if (!names) return "-";
    std::string text;
    for (const std::string& name : *names) text += (text.empty() ? "" : ", ") + name;
    return text.empty() ? "none" : text;
}

std::string Hex8(std::uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

std::string StorageText(const devices::StorageInfo& st) {
    const auto part = [](const char* what, int blocks, int bytes) {
        return std::string(what) +
               (bytes ? " " + std::to_string(blocks) + " x " + std::to_string(bytes) + " bytes" : " none");
    };
    return devices::MemoryTypeName(st.memoryType) + ", " + part("read", st.readBlocks, st.readBytes) + ", " +
           part("write", st.writeBlocks, st.writeBytes);
}

// The make-up fields: comms revision and build code from the identity already read, the rest asked.
void DetailsOut(const cctalk::DeviceIdentity& identity, const devices::DeviceDetails& d, bool json,
                std::string& text) {
    if (!json) {
        text += "ROM checksum: " + (d.romChecksum ? Hex8(*d.romChecksum) : "-") + "\n";
        text += "option flags: " + NamesText(d.optionFlags) + "\n";
        text += "created: " + d.created.value_or("-") + "\n";
        text += "modified: " + d.modified.value_or("-") + "\n";
        text += "data storage: " + (d.dataStorage ? StorageText(*d.dataStorage) : "-") + "\n";
        text += "address mode: " + NamesText(d.addressMode) + "\n";
        return;
    }
    const auto& comms = identity.commsRevision;
    text += ",\"comms_revision\":" +
            (comms ? "[" + std::to_string((*comms)[0]) + "," + std::to_string((*comms)[1]) + "," +
                         std::to_string((*comms)[2]) + "]"
                   : std::string("null"));
    text += ",\"build\":" + (identity.buildCode ? JsonString(*identity.buildCode) : "null");
    text += ",\"rom_checksum\":" + (d.romChecksum ? "\"" + Hex8(*d.romChecksum) + "\"" : "null");
    text += ",\"option_flags\":" + NamesJson(d.optionFlags);
    text += ",\"created\":" + (d.created ? JsonString(*d.created) : "null");
    text += ",\"modified\":" + (d.modified ? JsonString(*d.modified) : "null");
    text += ",\"data_storage\":";
    if (const auto& st = d.dataStorage) {
        text += "{\"memory\":" + JsonString(devices::MemoryTypeName(st->memoryType)) +
                ",\"read_blocks\":" + std::to_string(st->readBlocks) +
                ",\"read_bytes\":" + std::to_string(st->readBytes) +
                ",\"write_blocks\":" + std::to_string(st->writeBlocks) +
                ",\"write_bytes\":" + std::to_string(st->writeBytes) + "}";
    } else {
        text += "null";
    }
    text += ",\"address_mode\":" + NamesJson(d.addressMode);
}

// The scaling (156) per country of a bill table, as read with it; null when none answered.
void ScalingOut(const devices::BillValidator& validator, bool json, std::string& text) {
    const auto& scalings = validator.scalings();
    if (json) {
        text += ",\"scaling\":";
        if (scalings.empty()) {
            text += "null";
            return;
        }
        text += "[";
        for (std::size_t i = 0; i < scalings.size(); ++i)
            text += std::string(i ? "," : "") + "{\"country\":" + JsonString(scalings[i].first) +
                    ",\"factor\":" + std::to_string(scalings[i].second.factor) +
                    ",\"decimals\":" + std::to_string(scalings[i].second.decimals) + "}";
        text += "]";
        return;
    }
    std::string each;
    for (const auto& [country, scaling] : scalings)
        each += (each.empty() ? "" : "; ") + Printable(country) + " factor " +
                std::to_string(scaling.factor) + ", " + std::to_string(scaling.decimals) + " decimals";
    text += "scaling: " + (each.empty() ? "-" : each) + "\n";
}

// One row or JSON object per coin channel or bill type.
struct ChannelRow {
    int channel = 0;
    std::optional<devices::MonetaryId> id;
    std::optional<bool> enabled;
    std::optional<std::uint8_t> path;
};

void WriteChannels(const std::vector<ChannelRow>& rows, bool json, bool paths, std::string& text) {
    if (json) {
        text += ",\"channels\":[";
        for (std::size_t i = 0; i < rows.size(); ++i)
            text += std::string(i ? "," : "") + "{\"channel\":" + std::to_string(rows[i].channel) + "," +
                    IdJsonFields(rows[i].id) + ",\"enabled\":" + JsonBool(rows[i].enabled) +
                    ",\"path\":" + JsonOrNull(rows[i].path) + "}";
        text += "]";
        return;
    }
    text += paths ? "channel  id  value  enabled  path\n" : "type  id  value  enabled\n";
    for (const ChannelRow& row : rows) {
        text += "  " + std::to_string(row.channel) + "  " + (row.id ? IdText(*row.id) : "-") + "  " +
                YesNo(row.enabled);
        if (paths) text += "  " + (row.path ? std::to_string(*row.path) : std::string("-"));
        text += '\n';
    }
}

std::optional<bool> Enabled(const devices::Reply<std::uint16_t>& mask, int channel) {
    if (!mask.ok()) return std::nullopt;
    return (mask.value >> (channel - 1)) & 1u;
}

void CoinAcceptorInfo(cctalk::Link& link, std::uint8_t address, bool json, std::string& text) {
    devices::CoinAcceptor acceptor(link, address);
    std::vector<ChannelRow> rows;
    for (const devices::CoinChannel& c : acceptor.readChannels())
        rows.push_back({c.channel, c.id.ok() ? std::optional(c.id.value) : std::nullopt, c.enabled, c.path});
    WriteChannels(rows, json, true, text);
    const auto master = acceptor.masterAccept();
    text +=
        json ? ",\"master_inhibit\":" + MasterJson(master) : "master inhibit: " + MasterText(master) + "\n";
}

void BillValidatorInfo(cctalk::Link& link, std::uint8_t address, bool json, std::string& text) {
    devices::BillValidator validator(link, address);
    const auto types = validator.readBillTypes();
    const auto mask = validator.inhibits();
    std::vector<ChannelRow> rows;
    for (const devices::BillType& type : types.value)
        rows.push_back({type.type, type.id, Enabled(mask, type.type), std::nullopt});
    WriteChannels(rows, json, false, text);
    ScalingOut(validator, json, text);
    const auto master = validator.masterAccept();
    const auto mode = validator.operatingMode();
    if (json) {
        text += ",\"master_inhibit\":" + MasterJson(master) + ",\"operating_mode\":" +
                (mode.ok() ? "{\"stacker\":" + JsonBool(mode.value.stacker) +
                                 ",\"escrow\":" + JsonBool(mode.value.escrow) + "}"
                           : "null");
        return;
    }
    text += "master inhibit: " + MasterText(master) + "\n";
    text += "operating mode: " +
            (mode.ok() ? std::string("stacker ") + YesNo(mode.value.stacker) + ", escrow " +
                             YesNo(mode.value.escrow)
                       : std::string("-")) +
            "\n";
}

void HopperInfo(cctalk::Link& link, std::uint8_t address, bool json, std::string& text) {
    devices::Hopper hopper(link, address);
    const auto coin = hopper.coin();
    const auto status = hopper.status();
    const auto flags = hopper.testHopper();
    const auto dispensed = hopper.dispenseCount();
    const auto& s = status.value;
    if (json) {
        text += ",\"coin\":" + (coin.ok() && coin.value.programmed ? JsonString(coin.value.text) : "null");
        text += ",\"status\":" + (status.ok() ? "{\"counter\":" + std::to_string(s.counter) +
                                                    ",\"remaining\":" + std::to_string(s.remaining) +
                                                    ",\"paid\":" + std::to_string(s.paid) +
                                                    ",\"unpaid\":" + std::to_string(s.unpaid) + "}"
                                              : "null");
        text += ",\"flags\":";
        if (flags.ok()) {
            text += "[";
            for (std::size_t i = 0; i < flags.value.names.size(); ++i)
                text += (i ? "," : "") + JsonString(flags.value.names[i]);
            text += "]";
        } else {
            text += "null";
        }
        text += ",\"dispensed\":" + (dispensed.ok() ? std::to_string(dispensed.value) : "null");
        return;
    }
    text += "coin: " + (coin.ok() ? IdText(coin.value) : "-") + "\n";
    text +=
        "status: " +
        (status.ok() ? "counter " + std::to_string(s.counter) + ", remaining " + std::to_string(s.remaining) +
                           ", paid " + std::to_string(s.paid) + ", unpaid " + std::to_string(s.unpaid)
                     : "-") +
        "\n";
    std::string names;
    for (const std::string& name : flags.value.names) names += (names.empty() ? "" : ", ") + name;
    text += "flags: " + (flags.ok() ? (names.empty() ? "none" : names) : "-") + "\n";
    text += "dispensed: " + (dispensed.ok() ? std::to_string(dispensed.value) : "-") + "\n";
}

}  // namespace

int RunInfo(cctalk::Link& link, const InfoOptions& options, DeviceIo& io) {
    devices::Device device(link, options.address);
    const bool json = options.format == OutputFormat::Json;
    // A silent address ends at its first question rather than after all of identity's.
    if (device.category().outcome == Outcome::NoReply) {
        // 111 works in clear, so a device with packet encryption (CRC-16 form only) still says
        // what it expects.
        const auto encryption = link.checksum == cctalk::ChecksumForm::Crc16
                                    ? AskEncryptionSupport(link, options.address)
                                    : std::nullopt;
        if (encryption && encryption->protocolLevel != 0) {
            if (json)
                io.out << "{\"address\":" << int(options.address)
                       << ",\"encryption\":" << EncryptionJson(encryption) << "}\n";
            else
                io.out << "encryption: " << encryption->words() << '\n';
            io.err << "cctalk: address " << int(options.address)
                   << " uses packet encryption and does not answer in clear: give its six-digit code with "
                      "--crc16 --bnv CODE\n";
            return 1;
        }
        io.err << "cctalk: no reply from address " << int(options.address) << '\n';
        return 1;
    }
    cctalk::DeviceIdentity identity = device.identity();
    identity.address = options.address;
    const auto encryption = AskEncryptionSupport(link, options.address);
    identity.encryption = encryption;
    if (!identity.category) {
        io.err << "cctalk: address " << int(options.address) << " did not say what it is (245)\n";
        return 1;
    }
    const auto check = device.selfCheck();
    const devices::DeviceCategory category = devices::CategoryOf(*identity.category);
    const devices::DeviceDetails details = devices::ReadDetails(device, category);
    std::string text;
    if (json) {
        // The identity's comms revision is scan's "R.M.m" text; info gives it as three numbers below.
        text = "{" + IdentityJsonFields(identity, false);
        DetailsOut(identity, details, json, text);
        text += ",\"selfcheck\":" + SelfCheckJson(check);
    } else {
        text = ScanTable({identity}) +
               "encryption: " + (encryption ? encryption->words() : "none (no answer to 111)") +
               "\nself-check: " + SelfCheckText(check) + "\n";
        DetailsOut(identity, details, json, text);
    }
    switch (category) {
        case devices::DeviceCategory::CoinAcceptor:
            CoinAcceptorInfo(link, options.address, json, text);
            break;
        case devices::DeviceCategory::BillValidator:
            BillValidatorInfo(link, options.address, json, text);
            break;
        case devices::DeviceCategory::Hopper:
            HopperInfo(link, options.address, json, text);
            break;
        case devices::DeviceCategory::Other:
            break;
    }
    // Only a bill validator has a scaling to tell; the field is there for every kind all the same.
    if (json && category != devices::DeviceCategory::BillValidator) text += ",\"scaling\":null";
    io.out << text << (json ? "}\n" : "");
    io.out.flush();
    return 0;
}

int RunSelfCheck(cctalk::Link& link, const SelfCheckOptions& options, DeviceIo& io) {
    devices::Device device(link, options.address);
    const auto check = device.selfCheck();
    if (options.format == OutputFormat::Json) {
        io.out << "{\"address\":" << int(options.address) << ",\"selfcheck\":" << SelfCheckJson(check)
               << "}\n";
    } else {
        io.out << "self-check: " << SelfCheckText(check) << '\n';
    }
    io.out.flush();
    return check.ok() && check.value.passed() ? 0 : 1;
}

void AddInfoCommand(CLI::App& app, CliContext& context) {
    CLI::App* info = AddCommand(
        app, context, "info", {"cctalk [--port PORT] [--baud RATE] info ADDRESS [--format text|json]"},
        "info shows who the device is (as scan does), its self-check, ROM checksum, option\n"
        "flags, dates, data storage and address mode, then by category the coin channels or\n"
        "bill types with their amounts, inhibits and the master inhibit (and a bill\n"
        "validator's scaling per country), or the hopper's coin, status, flags and dispense\n"
        "count; exits 1 when the device does not say what it is.\n",
        "1..255");
    auto args = AddDeviceArgs(*info, "", false);
    info->callback([&context, args] {
        auto options = std::make_shared<InfoOptions>();
        bool json = false;
        if (!ReadAddress(context, "info", args->words, options->address)) return;
        if (args->words.size() > 1)
            return context.fail("info takes one ADDRESS, not '" + args->words[1] + "'");
        if (!ReadFormat(context, args->format, false, json)) return;
        options->format = json ? OutputFormat::Json : OutputFormat::Text;
        RunOnDevice(context,
                    [options](cctalk::Link& link, DeviceIo& io) { return RunInfo(link, *options, io); });
    });
}

void AddSelfCheckCommand(CLI::App& app, CliContext& context) {
    CLI::App* check =
        AddCommand(app, context, "selfcheck",
                   {"cctalk [--port PORT] [--baud RATE] selfcheck ADDRESS [--format text|json]"},
                   "selfcheck asks the device to test itself (232) and names the fault code; exits 0\n"
                   "for OK, 1 for a fault or no answer.\n",
                   "1..255");
    auto args = AddDeviceArgs(*check, "", false);
    check->callback([&context, args] {
        auto options = std::make_shared<SelfCheckOptions>();
        bool json = false;
        if (!ReadAddress(context, "selfcheck", args->words, options->address)) return;
        if (args->words.size() > 1)
            return context.fail("selfcheck takes one ADDRESS, not '" + args->words[1] + "'");
        if (!ReadFormat(context, args->format, false, json)) return;
        options->format = json ? OutputFormat::Json : OutputFormat::Text;
        RunOnDevice(context,
                    [options](cctalk::Link& link, DeviceIo& io) { return RunSelfCheck(link, *options, io); });
    });
}

}  // namespace cli
