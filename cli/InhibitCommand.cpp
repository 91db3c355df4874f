// inhibit: which coin channels or bill types a device accepts, and its master inhibit.
#include <CLI/CLI.hpp>

#include "cli/ChannelList.h"
#include "cli/Commands.h"
#include "cli/DeviceCommon.h"
#include "cli/DeviceText.h"

namespace cli {

namespace {

std::string MaskHex(std::uint16_t mask) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", mask);
    return text;
}

std::string ChannelArray(std::uint16_t mask) {
    std::string json = "[";
    for (int channel = 1; channel <= 16; ++channel)
        if (mask & (1u << (channel - 1))) json += (json.size() > 1 ? "," : "") + std::to_string(channel);
    return json + "]";
}

int Failed(DeviceIo& io, const char* what, devices::Outcome outcome) {
    io.err << "cctalk: " << what << ": " << devices::OutcomeText(outcome) << '\n';
    return 1;
}

}  // namespace

int RunInhibit(cctalk::Link& link, const InhibitOptions& options, DeviceIo& io) {
    devices::Device device(link, options.address);
    if (const auto wrong = CheckKind(
            device, {devices::DeviceCategory::CoinAcceptor, devices::DeviceCategory::BillValidator}, io))
        return *wrong;
    const auto before = device.inhibits();
    if (!before.ok()) return Failed(io, "read inhibits (230)", before.outcome);
    std::uint16_t mask = before.value;
    std::optional<std::uint16_t> written;
    int code = 0;
    if (options.changesChannels()) {
        const std::uint16_t wanted =
            static_cast<std::uint16_t>((options.base.value_or(mask) | options.enable) & ~options.disable);
        if (const auto outcome = device.setInhibits(wanted); outcome != devices::Outcome::Ok)
            return Failed(io, "write inhibits (231)", outcome);
        written = wanted;
        const auto after = device.inhibits();
        if (!after.ok()) return Failed(io, "read back inhibits (230)", after.outcome);
        mask = after.value;
        if (mask != wanted) {
            io.err << "cctalk: the device reads back " << MaskHex(mask) << ", not the " << MaskHex(wanted)
                   << " written\n";
            code = 1;
        }
    }
    std::optional<bool> master;
    if (options.masterAccept) {
        if (const auto outcome = device.setMasterAccept(*options.masterAccept);
            outcome != devices::Outcome::Ok)
            return Failed(io, "write master inhibit (228)", outcome);
        const auto readBack = device.masterAccept();
        if (!readBack.ok()) return Failed(io, "read back master inhibit (227)", readBack.outcome);
        master = readBack.value;
        if (*master != *options.masterAccept) {
            io.err << "cctalk: the master inhibit reads back " << (*master ? "accept" : "inhibit") << '\n';
            code = 1;
        }
    } else if (const auto readMaster = device.masterAccept(); readMaster.ok()) {
        master = readMaster.value;
    }
    const auto masterName = [&] { return master ? (*master ? "accept" : "inhibit") : nullptr; };
    if (options.format == OutputFormat::Json) {
        io.out << "{\"address\":" << int(options.address) << ",\"mask\":" << mask
               << ",\"enabled\":" << ChannelArray(mask)
               << ",\"written\":" << (written ? std::to_string(*written) : "null")
               << ",\"master_inhibit\":" << (master ? "\"" + std::string(masterName()) + "\"" : "null")
               << "}\n";
    } else {
        io.out << "inhibits " << MaskHex(mask) << (written ? " (wrote " + MaskHex(*written) + ")" : "")
               << '\n'
               << "enabled: " << ChannelListText(mask) << '\n'
               << "inhibited: " << ChannelListText(static_cast<std::uint16_t>(~mask)) << '\n'
               << "master inhibit: " << (master ? masterName() : "-") << '\n';
    }
    io.out.flush();
    return code;
}

void AddInhibitCommand(CLI::App& app, CliContext& context) {
    CLI::App* inhibit = AddCommand(
        app, context, "inhibit",
        {"cctalk [--port PORT] [--baud RATE] inhibit ADDRESS [--enable LIST] [--disable LIST]",
         "       [--only LIST] [--all] [--none] [--master accept|inhibit] [--format text|json]"},
        "inhibit reads the inhibit mask (230), starts from it (or from --all, --none or --only), enables\n"
        "and disables the channels listed, writes the mask (231) and reads it back; --master sets the "
        "master\n"
        "inhibit (228) and reads it back (227). LIST: channels 1..16 like 1,2,5-8. Exits 1 when the device\n"
        "refused or reads back something else.\n",
        "1..255");
    auto args = AddDeviceArgs(*inhibit, "", false);
    struct Lists {
        std::string enable, disable, only, master;
        bool all = false, none = false;
    };
    auto lists = std::make_shared<Lists>();
    inhibit->add_option("--enable", lists->enable, "channels to enable");
    inhibit->add_option("--disable", lists->disable, "channels to inhibit");
    inhibit->add_option("--only", lists->only, "enable these channels and inhibit all others");
    inhibit->add_flag("--all", lists->all, "start from every channel enabled");
    inhibit->add_flag("--none", lists->none, "start from every channel inhibited");
    inhibit->add_option("--master", lists->master, "accept or inhibit");
    inhibit->callback([&context, args, lists] {
        auto options = std::make_shared<InhibitOptions>();
        bool json = false;
        if (!ReadAddress(context, "inhibit", args->words, options->address)) return;
        if (args->words.size() > 1)
            return context.fail("inhibit takes one ADDRESS, not '" + args->words[1] + "'");
        if (!ReadFormat(context, args->format, false, json)) return;
        options->format = json ? OutputFormat::Json : OutputFormat::Text;
        if (int(lists->all) + int(lists->none) + int(!lists->only.empty()) > 1)
            return context.fail("--all, --none and --only exclude each other");
        std::string error;
        std::uint16_t mask = 0;
        if (lists->all) options->base = 0xFFFF;
        if (lists->none) options->base = 0;
        if (!lists->only.empty()) {
            if (!ParseChannelList(lists->only, mask, error)) return context.fail("--only: " + error);
            options->base = mask;
        }
        if (!lists->enable.empty() && !ParseChannelList(lists->enable, options->enable, error))
            return context.fail("--enable: " + error);
        if (!lists->disable.empty() && !ParseChannelList(lists->disable, options->disable, error))
            return context.fail("--disable: " + error);
        if (options->enable & options->disable)
            return context.fail("a channel cannot be enabled and disabled at once");
        if (!lists->master.empty()) {
            if (lists->master != "accept" && lists->master != "inhibit")
                return context.fail("--master takes accept or inhibit, not '" + lists->master + "'");
            options->masterAccept = lists->master == "accept";
        }
        RunOnDevice(context,
                    [options](cctalk::Link& link, DeviceIo& io) { return RunInhibit(link, *options, io); });
    });
}

}  // namespace cli
