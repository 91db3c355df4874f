#include "cli/EncryptionCommand.h"

#include <CLI/CLI.hpp>
#include <memory>

#include "cctalk/BusScan.h"
#include "cctalk/EncryptingLine.h"
#include "cctalk/Header.h"
#include "cli/Commands.h"
#include "cli/DeviceCommon.h"
#include "devices/Device.h"

namespace cli {

namespace {

std::string KindWords(devices::Device& device) {
    const auto category = device.category();
    if (!category.ok()) return "device";
    switch (devices::CategoryOf(category.value)) {
        case devices::DeviceCategory::Hopper:
            return "hopper";
        case devices::DeviceCategory::BillValidator:
            return "bill validator";
        case devices::DeviceCategory::CoinAcceptor:
            return "coin acceptor";
        case devices::DeviceCategory::Other:
            break;
    }
    return "device";
}

struct VerbWords {
    const char* verb;
    const char* doing;  // what needs the key
    const char* cannot;
};
constexpr VerbWords kVerbWords[] = {
    {"payout", "paying out", "dispense"},    {"credits", "taking credits", "take credits"},
    {"bills", "taking bills", "take bills"}, {"inhibit", "changing inhibits", "change its inhibits"},
    {"teach", "teaching", "teach it"},
};

}  // namespace

std::optional<cctalk::EncryptionSupport> AskEncryptionSupport(cctalk::Link& link, std::uint8_t address) {
    const cctalk::EmptyReads normal = link.firstByte;
    link.firstByte = cctalk::kEncryptionSupportWait;
    devices::Device device(link, address);
    const auto reply =
        device.ask(cctalk::Header::RequestEncryptionSupport, cctalk::kEncryptionSupportRequest);
    link.firstByte = normal;
    if (!reply.ok()) return std::nullopt;
    return cctalk::DecodeEncryptionSupport(reply.value.data(), reply.value.size());
}

bool WorksWithoutMakersKey(const std::string& verb) {
    return verb == "info" || verb == "selfcheck" || verb == "encryption";
}

std::string MakersKeyLine(const cctalk::EncryptionSupport& support, const std::string& kind,
                          std::uint8_t address, const std::string& verb) {
    std::string doing = "`" + verb + "`", cannot = "run `" + verb + "`";
    for (const VerbWords& w : kVerbWords)
        if (verb == w.verb) doing = w.doing, cannot = w.cannot;
    const std::string who = kind + " " + std::to_string(address);
    const std::string uses = support.trustedMode ? " is in " : " uses ";
    return who + uses + support.makersKeyScheme() + ": " + doing +
           " needs the maker's key; this tool can read its status but cannot " + cannot;
}

std::optional<int> CheckEncryption(CliContext& context, cctalk::Link& link, std::ostream& err) {
    const std::uint8_t address = context.deviceAddress;
    // info asks 111 itself, to show the answer.
    if (context.verb != "info") context.encryption = AskEncryptionSupport(link, address);
    if (context.encryption && context.encryption->needsMakersKey() && !WorksWithoutMakersKey(context.verb)) {
        devices::Device device(link, address);
        err << "cctalk: " << MakersKeyLine(*context.encryption, KindWords(device), address, context.verb)
            << '\n';
        return 1;
    }
    if (context.bnvCode) {
        devices::Device device(link, address);
        if (device.exchange(cctalk::Header::SimplePoll).Status != cctalk::lsAck) {
            err << "cctalk: address " << int(address) << ": " << kWrongCodeWords << '\n';
            return 1;
        }
    } else if (context.encryption && context.encryption->protocolLevel != 0 && context.verb != "info") {
        err << "cctalk: address " << int(address)
            << " uses packet encryption (ccTalk 1.2): give its six-digit code with --crc16 --bnv CODE\n";
        return 1;
    }
    return std::nullopt;
}

namespace {

struct EncryptionOptions {
    std::optional<cctalk::EncryptionCode> switchTo;
    bool store = false;
};

int RunEncryption(CliContext& context, cctalk::Link& link, const EncryptionOptions& options, DeviceIo& io) {
    const std::uint8_t address = context.deviceAddress;
    const std::string at = "address " + std::to_string(address);
    devices::Device device(link, address);
    if (!options.switchTo && !options.store) {
        if (!context.encryption) {
            io.out << at
                   << ": no answer to 111 (request encryption support): no encryption, or too old to say\n";
            return 0;
        }
        io.out << at << ": " << context.encryption->words() << '\n';
        return 0;
    }
    if (options.switchTo) {
        const auto bcd = options.switchTo->bcd();
        const cctalk::TCcFrame reply = device.exchange(cctalk::Header::SwitchEncryptionCode, bcd);
        if (reply.Status != cctalk::lsAck) {
            io.err << "cctalk: " << at
                   << ": switch encryption code (137): " << devices::OutcomeText(devices::OutcomeOf(reply))
                   << "; the device keeps its code\n";
            return 1;
        }
        // The device takes the new code once it has ACKed; the host follows and checks it answers.
        if (cctalk::EncryptingLine* line = cctalk::AsEncryptingLine(link.sio.line(link.comPort)))
            line->setCode(*options.switchTo);
        if (device.exchange(cctalk::Header::SimplePoll).Status != cctalk::lsAck) {
            io.err << "cctalk: " << at << ": the device ACKed the new code but does not answer with it\n";
            return 1;
        }
        io.out << at << ": switched to the new encryption code; it answers with it\n";
    }
    if (options.store) {
        const cctalk::TCcFrame reply = device.exchange(cctalk::Header::StoreEncryptionCode);
        if (reply.Status != cctalk::lsAck) {
            io.err << "cctalk: " << at
                   << ": store encryption code (136): " << devices::OutcomeText(devices::OutcomeOf(reply))
                   << '\n';
            return 1;
        }
        io.out << at << ": stored its encryption code; it keeps it after a power cycle\n";
    }
    return 0;
}

}  // namespace

void AddEncryptionCommand(CLI::App& app, CliContext& context) {
    CLI::App* command = AddCommand(
        app, context, "encryption",
        {"cctalk [--port PORT] --crc16 --bnv CODE encryption ADDRESS [--switch NEW] [--store]",
         "cctalk [--port PORT] [--crc16] encryption ADDRESS"},
        "encryption names what the device at ADDRESS expects (111): packet encryption and command\n"
        "encryption. --switch NEW sets a new six-digit code (137) with the current one (--bnv) and\n"
        "checks that the device answers with it; --store keeps the code over a power cycle (136).\n"
        "Exits 0 when done, 1 when the device refused or stopped answering.\n",
        "1..255");
    auto args = AddDeviceArgs(*command, "", false);
    auto next = std::make_shared<std::string>();
    auto options = std::make_shared<EncryptionOptions>();
    command->add_option("--switch", *next, "a new six-digit code (137)");
    command->add_flag("--store", options->store, "keep the code over a power cycle (136)");
    command->callback([&context, args, next, options, command] {
        std::uint8_t address = 0;
        if (!ReadAddress(context, "encryption", args->words, address)) return;
        if (args->words.size() > 1)
            return context.fail("encryption takes one ADDRESS, not '" + args->words[1] + "'");
        if (command->get_option("--switch")->count() > 0) {
            std::string why;
            options->switchTo = cctalk::EncryptionCode::parse(*next, &why);
            if (!options->switchTo) return context.fail("--switch takes a six-digit code: " + why);
        }
        RunOnDevice(context, [&context, options](cctalk::Link& link, DeviceIo& io) {
            return RunEncryption(context, link, *options, io);
        });
        // The global options are only all read once the whole line is, so --bnv is checked here.
        context.run = [&context, options, run = context.run] {
            if ((options->switchTo || options->store) && !context.bnvCode) {
                context.err << "cctalk: --switch and --store need the device's current code with --crc16 "
                               "--bnv CODE\n";
                return 2;
            }
            return run();
        };
    });
}

}  // namespace cli
