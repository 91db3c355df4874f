#include "cli/CliApp.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "cctalk/EncryptingLine.h"
#include "cctalk/Transact.h"
#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "serial/NativeLine.h"
#include "serial/PortNaming.h"
#include "serial/Sio.h"

namespace cli {

namespace {

// What every command shares; addresses is the ADDRESS range of the command the help is for.
std::string GeneralHelp(const std::string& addresses) {
    const std::string address =
        addresses.empty()
            ? "1..255 for the device commands, 0..255 for send and latency (0 reaches every device)"
        : addresses[0] == '0' ? addresses + " (0 reaches every device at once)"
                              : addresses + " (0 would reach every device at once)";
    return "PORT: COM1..COM11 or a device path (default COM1); RATE: 110, 300, 1200, 2400, 4800, 9600,\n"
           "19200, 38400, 57600 or 115200 (default 9600); HEADER, DATA: 0..255, decimal or 0x-hex.\n"
           "ADDRESS: " +
           address +
           ".\n"
           "Usage errors and ports that cannot be opened exit 2.\n"
           "--crc16: the commands that talk to a device use the CRC-16 checksum form instead of the 8-bit "
           "sum.\n"
           "--pin PIN: a device command enters the PIN (218) at its ADDRESS first, for a PIN-protected "
           "device.\n"
           "--bnv CODE: the six-digit code of a device with packet encryption (with --crc16): frames to and\n"
           "from it are enciphered with it.\n";
}

// The one line for an option nobody knows, or one that belongs to another command.
std::string UnknownOption(const CLI::App& app, const std::string& word) {
    const std::string name = word.substr(0, word.find('='));
    std::string owners;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
        if (sub->get_option_no_throw(name) != nullptr)
            owners += (owners.empty() ? "" : ", ") + sub->get_name();
    return owners.empty() ? "unknown option '" + word + "'" : name + " belongs to " + owners;
}

const CLI::App* ChosenCommand(const CLI::App& app) {
    const auto chosen = app.get_subcommands();
    return chosen.empty() ? nullptr : chosen.front();
}

}  // namespace

CLI::App* AddCommand(CLI::App& app, CliContext& context, const std::string& name,
                     std::vector<std::string> usage, std::string help, std::string addresses) {
    context.docs.push_back({name, std::move(usage), std::move(help), std::move(addresses)});
    return app.add_subcommand(name);
}

CLI::Validator NumberCheck(const NumberWords& words) {
    return CLI::Validator(
        [words](std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            const bool number = !text.empty() && end == text.c_str() + text.size() && std::isfinite(value) &&
                                (!words.whole || value == std::floor(value));
            if (!number || value < words.min || (words.minExcluded && value == words.min))
                return "takes " + words.takes + ", not '" + text + "'";
            if (value > words.max) return "takes " + words.over + ", not '" + text + "'";
            return {};
        },
        words.takes);
}

bool ReadFormat(CliContext& context, const std::string& text, bool running, bool& machine) {
    const char* other = running ? "jsonl" : "json";
    machine = text == other;
    if (text.empty() || text == "text" || machine) return true;
    context.fail(std::string("--format takes text or ") + other + ", not '" + text + "'");
    return false;
}

serial::LineFactory LineFactoryOf(const CliContext& context) {
    const std::string device = context.device;
    serial::LineFactory plain = [device](int) { return serial::MakeNativeLine(device); };
    if (!context.bnvCode) return plain;
    return cctalk::EncryptingLineFactory(std::move(plain), *context.bnvCode);
}

int WithLink(CliContext& context, const std::function<int(cctalk::Link&)>& body) {
    // One line of our own stands for the chosen device, whatever COM number it came from.
    const std::string device = context.device;
    serial::Sio sio(LineFactoryOf(context));
    const std::uint8_t comPort = 0;
    if (!OpenPort(sio, comPort, context.baudCode)) {
        context.err << "cctalk: cannot open serial port " << PortFailure(sio, comPort, context.port, device)
                    << '\n';
        return 2;
    }
    cctalk::Link link{sio, comPort};
    if (context.crc16) link.checksum = cctalk::ChecksumForm::Crc16;
    return body(link);
}

void RegisterCommands(CLI::App& app, CliContext& context) {
    // Options the main program knows are read after the command word too.
    app.fallthrough();
    // Words nobody takes are judged afterwards, to name them in one plain line.
    app.allow_extras();
    app.require_subcommand(0, 1);
    app.set_help_flag();
    app.add_option("--port", context.port, "COM1..COM11 or a device path");
    app.add_option("--baud", context.baud, "the line's baud rate");
    app.add_flag("--crc16", context.crc16, "frames in the CRC-16 checksum form");
    app.add_option("--pin", context.pin, "a PIN entered (218) before a device command's first question");
    app.add_option("--bnv", context.bnv, "the six-digit code of a device with packet encryption");

    AddSendCommand(app, context);
    AddLatencyCommand(app, context);
    AddPortsCommand(app, context);
    AddScanCommand(app, context);
    AddMonitorCommand(app, context);
    AddDecodeCommand(app, context);
    AddInfoCommand(app, context);
    AddInhibitCommand(app, context);
    AddCreditsCommand(app, context);
    AddBillsCommand(app, context);
    AddPayoutCommand(app, context);
    AddSelfCheckCommand(app, context);
    AddImportCommand(app, context);
    AddDoctorCommand(app, context);
    AddRunCommand(app, context);
    AddConformCommand(app, context);
    AddServiceCommands(app, context);
    AddEncryptionCommand(app, context);
}

std::string ParseInto(CLI::App& app, CliContext& context, const std::vector<std::string>& args, bool& help) {
    help = false;
    app.add_flag("-h,--help", help, "this text, or a command's own");
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ValidationError& e) {
        // "--duration: takes seconds above 0, not 'abc'" reads as one sentence without its colon.
        std::string what = e.what();
        if (const auto colon = what.find(": takes "); colon != std::string::npos) what.erase(colon, 1);
        return what;
    } catch (const CLI::ArgumentMismatch& e) {
        const std::string what = e.what();
        return what.substr(0, what.find(':')) + " needs a value";
    } catch (const CLI::ParseError& e) {
        return e.what();
    }
    const CLI::App* chosen = ChosenCommand(app);
    if (help) return {};
    if (const auto extra = app.remaining(); !extra.empty()) {
        const std::string& word = extra.front();
        if (word.size() > 1 && word[0] == '-') return UnknownOption(app, word);
        if (!chosen) return "unknown command '" + word + "'";
        return chosen->get_name() + " takes no arguments, not '" + word + "'";
    }
    if (!chosen) return "no command given";
    if (!context.error.empty()) return context.error;

    context.portGiven = app.get_option("--port")->count() > 0;
    context.baudGiven = app.get_option("--baud")->count() > 0;
    if (context.baudGiven) {
        context.baudCode = BaudCodeOfRate(context.baud);
        if (context.baudCode < 0) return "unknown baud rate '" + context.baud + "'";
    }
    if (app.get_option("--pin")->count() > 0) {
        long long pin = 0;
        // The PIN itself is never repeated: it may be a real one mistyped.
        if (!ParseNumber(context.pin, 0xFFFFFFFFLL, pin))
            return "--pin takes a PIN of 0..4294967295 (a 32-bit number)";
        context.pinCode = static_cast<std::uint32_t>(pin);
        if (!context.pinRefused.empty()) return context.pinRefused;
    }
    if (app.get_option("--bnv")->count() > 0) {
        std::string why;
        const auto code = cctalk::EncryptionCode::parse(context.bnv, &why);
        // The code itself is never repeated, as with the PIN.
        if (!code) return "--bnv: " + why;
        if (!context.crc16)
            return "--bnv needs --crc16: packet encryption is spoken in the CRC-16 form only, not the 8-bit "
                   "sum";
        context.bnvCode = code;
    }
    context.verb = chosen->get_name();
    if (context.usesPort) {
        context.device = serial::DeviceOfPortArgument(context.port);
        if (context.device.empty())
            return "unknown port '" + context.port + "' (COM1..COM11 or a device path)";
    }
    for (auto* settings : {&context.command.port, &context.traffic.port}) *settings = context.port;
    context.command.device = context.traffic.device = context.device;
    context.command.baudCode = context.traffic.baudCode = context.baudCode;
    context.command.crc16 = context.crc16;
    context.command.encrypted = context.bnvCode.has_value();
    return {};
}

std::string UsageText(const CliContext& context, bool full) {
    std::string text;
    for (const CommandDoc& doc : context.docs)
        for (const std::string& line : doc.usage)
            text += (text.empty() ? "usage: " : "       ") + line + '\n';
    if (!full) return text + "       cctalk --help | --version\n";
    text += GeneralHelp({});
    for (const CommandDoc& doc : context.docs) text += doc.help;
    return text + "--help prints this text (after a command word, that command's), --version the version.\n";
}

std::string CommandHelp(const CommandDoc& doc) {
    std::string text;
    for (const std::string& line : doc.usage) text += (text.empty() ? "usage: " : "       ") + line + '\n';
    return text + doc.help + GeneralHelp(doc.addresses);
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const StopFlag* stop) {
    CliContext context(out, err, stop);
    CLI::App app{"cctalk"};
    RegisterCommands(app, context);
    bool help = false;
    const std::string error = ParseInto(app, context, args, help);
    const CLI::App* chosen = ChosenCommand(app);
    const CommandDoc* doc = nullptr;
    for (const CommandDoc& d : context.docs)
        if (chosen && d.name == chosen->get_name()) doc = &d;
    // --help wins over whatever else is wrong with the line, as it always has.
    if (!help && !error.empty())
        for (const std::string& arg : args) help = help || arg == "--help" || arg == "-h";
    if (help) {
        out << (doc ? CommandHelp(*doc) : UsageText(context, true));
        return 0;
    }
    if (!error.empty()) {
        err << "cctalk: " << error << '\n';
        if (doc) {
            for (std::size_t i = 0; i < doc->usage.size(); ++i)
                err << (i ? "       " : "usage: ") << doc->usage[i] << '\n';
        } else {
            err << UsageText(context, false);
        }
        return 2;
    }
    return context.run ? context.run() : 0;
}

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
    std::ostringstream none;
    CliContext context(none, none, nullptr);
    CLI::App app{"cctalk"};
    RegisterCommands(app, context);
    bool help = false;
    ParseResult result;
    result.error = ParseInto(app, context, args, help);
    result.command = context.command;
    if (help) result.command.kind = CliCommand::Kind::Help;
    result.ok = help || result.error.empty();
    return result;
}

bool ParseTrafficCommand(const std::vector<std::string>& args, TrafficCommand& command, std::string& error) {
    std::ostringstream none;
    CliContext context(none, none, nullptr);
    CLI::App app{"cctalk"};
    RegisterCommands(app, context);
    bool help = false;
    error = ParseInto(app, context, args, help);
    const CLI::App* chosen = ChosenCommand(app);
    if (error.empty() && !(chosen && (chosen->get_name() == "monitor" || chosen->get_name() == "decode")))
        error = "not monitor or decode";
    command = context.traffic;
    return error.empty();
}

}  // namespace cli
