// info and selfcheck: who a device is, how it tests itself, and what its category holds.
#include <CLI/CLI.hpp>

#include "cli/CliScan.h"
#include "cli/Commands.h"
#include "cli/DeviceCommon.h"
#include "cli/DeviceText.h"
#include "cli/EncryptionCommand.h"
#include "devices/BillValidator.h"
#include "devices/CoinAcceptor.h"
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
    std::string text = json ? "{" + IdentityJsonFields(identity) + ",\"selfcheck\":" + SelfCheckJson(check)
                            : ScanTable({identity}) + "encryption: " +
                                  (encryption ? encryption->words() : "none (no answer to 111)") +
                                  "\nself-check: " + SelfCheckText(check) + "\n";
    switch (devices::CategoryOf(*identity.category)) {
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
        "info shows who the device is (as scan does), its self-check, then by category the\n"
        "coin channels or bill types with their inhibits and the master inhibit, or the\n"
        "hopper's coin, status, flags and dispense count; exits 1 when the device does not\n"
        "say what it is.\n",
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
