// The service verbs on the command line: their words, checked before anything is sent.
#include <CLI/CLI.hpp>
#include <cctype>

#include "cli/Commands.h"
#include "cli/DeviceCommon.h"
#include "cli/ServiceCommands.h"
#include "devices/ServiceJobs.h"

namespace cli {

namespace {

// ADDRESS and then exactly `more` further words; the usage error set otherwise.
bool ReadWords(CliContext& context, const char* name, const DeviceArgs& args, std::size_t more,
               std::uint8_t& address) {
    if (!ReadAddress(context, name, args.words, address)) return false;
    if (args.words.size() < 1 + more) {
        context.fail(std::string(name) + ": missing words after ADDRESS");
        return false;
    }
    if (args.words.size() > 1 + more) {
        context.fail(std::string(name) + " takes no '" + args.words[1 + more] + "'");
        return false;
    }
    return true;
}

bool ReadInRange(CliContext& context, const std::string& what, const std::string& text, long long low,
                 long long high, long long& value) {
    if (ParseNumber(text, high, value) && value >= low) return true;
    context.fail(what + " takes " + std::to_string(low) + ".." + std::to_string(high) + ", not '" + text +
                 "'");
    return false;
}

bool ReadPin(CliContext& context, const std::string& option, const std::string& text, std::uint32_t& pin) {
    long long value = 0;
    // The PIN itself is never repeated: it may be a real one mistyped.
    if (!ParseNumber(text, 0xFFFFFFFFLL, value)) {
        context.fail(option + " takes a PIN of 0..4294967295 (a 32-bit number)");
        return false;
    }
    pin = static_cast<std::uint32_t>(value);
    return true;
}

bool ParseHexBytes(const std::string& text, std::vector<std::uint8_t>& bytes) {
    std::string digits;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
    if (digits.empty() || digits.size() % 2) return false;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        long long value = 0;
        if (!ParseUnsigned(digits.substr(i, 2), 16, 255, value)) return false;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return true;
}

void AddAddress(CLI::App& app, CliContext& context) {
    CLI::App* command = AddCommand(
        app, context, "address",
        {"cctalk [--port PORT] address ADDRESS NEW [--format text|json]",
         "cctalk [--port PORT] address ADDRESS --random [--format text|json]",
         "cctalk [--port PORT] [--crc16] address resolve [--both] [--format text|json]"},
        "address moves the device at ADDRESS (1..255) to NEW (2..255) with address change (251), or to a\n"
        "random address (250) that an address poll (253) then finds; a simple poll at the new address must\n"
        "answer and the old address must be silent. Exits 0 when verified, 1 otherwise. address resolve\n"
        "finds every address two or more devices share and gives each device one of its own (up to 8\n"
        "rounds), printing each move; it exits 0 when no clash is left.\n");
    auto args = AddDeviceArgs(*command, " NEW", false);
    auto random = std::make_shared<bool>(false);
    auto both = std::make_shared<bool>(false);
    command->add_flag("--random", *random, "a random address, found again by an address poll");
    command->add_flag("--both", *both, "resolve: in the 8-bit sum form, then in CRC-16");
    command->callback([&context, args, random, both] {
        if (!args->words.empty() && args->words[0] == "resolve") {
            auto options = std::make_shared<ResolveOptions>();
            options->both = *both;
            if (args->words.size() > 1)
                return context.fail("address resolve takes no '" + args->words[1] + "'");
            if (!ReadFormat(context, args->format, false, options->json)) return;
            context.pinRefused = "address resolve talks to every device at once: it takes no --pin";
            return RunOnBus(context, [options](cctalk::Link& link, DeviceIo& io) {
                return RunResolve(link, *options, io);
            });
        }
        auto options = std::make_shared<AddressOptions>();
        if (!ReadWords(context, "address", *args, *random ? 0 : 1, options->address)) return;
        if (!ReadFormat(context, args->format, false, options->json)) return;
        if (!*random) {
            long long to = 0;
            if (!ReadInRange(context, "NEW", args->words[1], 2, 255, to)) return;
            if (to == options->address) return context.fail("NEW is the address the device has already");
            options->newAddress = static_cast<std::uint8_t>(to);
        }
        RunOnDevice(context,
                    [options](cctalk::Link& link, DeviceIo& io) { return RunAddress(link, *options, io); });
    });
}

void AddSorter(CLI::App& app, CliContext& context) {
    CLI::App* command = AddCommand(
        app, context, "sorter",
        {"cctalk [--port PORT] sorter ADDRESS [--path CH=P]... [--default P] [--override MASK]",
         "       [--format text|json]"},
        "sorter writes what is asked (a channel's path 210, the default path 189, the override mask\n"
        "222), reads each back, then shows the paths of channels 1..16 (209), the default path (188)\n"
        "and the override mask (221, bit n-1 clear: path n overridden). Paths are 1..8.\n");
    auto args = AddDeviceArgs(*command, "", false);
    struct Words {
        std::vector<std::string> paths;
        std::string defaultPath, mask;
    };
    auto words = std::make_shared<Words>();
    command->add_option("--path", words->paths, "CHANNEL=PATH, channel 1..16, path 1..8");
    command->add_option("--default", words->defaultPath, "the default path, 1..8");
    command->add_option("--override", words->mask, "the override mask, 0..255");
    command->callback([&context, args, words] {
        auto options = std::make_shared<SorterOptions>();
        if (!ReadWords(context, "sorter", *args, 0, options->address)) return;
        if (!ReadFormat(context, args->format, false, options->json)) return;
        for (const std::string& item : words->paths) {
            const auto equals = item.find('=');
            long long channel = 0, path = 0;
            if (equals == std::string::npos)
                return context.fail("--path takes CHANNEL=PATH, not '" + item + "'");
            if (!ReadInRange(context, "--path's channel", item.substr(0, equals), 1, 16, channel) ||
                !ReadInRange(context, "--path's path", item.substr(equals + 1), 1, devices::kSorterPaths,
                             path))
                return;
            options->paths[static_cast<std::uint8_t>(channel)] = static_cast<std::uint8_t>(path);
        }
        long long value = 0;
        if (!words->defaultPath.empty()) {
            if (!ReadInRange(context, "--default", words->defaultPath, 1, devices::kSorterPaths, value))
                return;
            options->defaultPath = static_cast<std::uint8_t>(value);
        }
        if (!words->mask.empty()) {
            if (!ReadInRange(context, "--override", words->mask, 0, 255, value)) return;
            options->overrideMask = static_cast<std::uint8_t>(value);
        }
        RunOnDevice(context,
                    [options](cctalk::Link& link, DeviceIo& io) { return RunSorter(link, *options, io); });
    });
}

void AddCoinId(CLI::App& app, CliContext& context) {
    CLI::App* command = AddCommand(
        app, context, "coin-id", {"cctalk [--port PORT] coin-id ADDRESS CHANNEL ID [--format text|json]"},
        "coin-id names a channel (1..16) with a coin ID of 6 printable characters (185)\n"
        "and reads it back (184).\n");
    auto args = AddDeviceArgs(*command, " CHANNEL ID", false);
    command->callback([&context, args] {
        auto options = std::make_shared<CoinIdOptions>();
        if (!ReadWords(context, "coin-id", *args, 2, options->address)) return;
        if (!ReadFormat(context, args->format, false, options->json)) return;
        long long channel = 0;
        if (!ReadInRange(context, "CHANNEL", args->words[1], 1, 16, channel)) return;
        options->channel = static_cast<std::uint8_t>(channel);
        options->id = args->words[2];
        const bool printable = std::all_of(options->id.begin(), options->id.end(),
                                           [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
        if (options->id.size() != devices::kCoinIdLength || !printable)
            return context.fail("ID takes 6 printable characters such as EU200A, not '" + options->id + "'");
        RunOnDevice(context,
                    [options](cctalk::Link& link, DeviceIo& io) { return RunCoinId(link, *options, io); });
    });
}

void AddCounters(CLI::App& app, CliContext& context) {
    CLI::App* command =
        AddCommand(app, context, "counters", {"cctalk [--port PORT] counters ADDRESS [--format text|json]"},
                   "counters reads the insertion (226), accept (225), reject (194) and fraud (193)\n"
                   "counters; one the device does not answer shows as - (null in JSON).\n");
    auto args = AddDeviceArgs(*command, "", false);
    command->callback([&context, args] {
        auto options = std::make_shared<CountersOptions>();
        if (!ReadWords(context, "counters", *args, 0, options->address)) return;
        if (!ReadFormat(context, args->format, false, options->json)) return;
        RunOnDevice(context,
                    [options](cctalk::Link& link, DeviceIo& io) { return RunCounters(link, *options, io); });
    });
}

void AddPin(CLI::App& app, CliContext& context) {
    CLI::App* command = AddCommand(
        app, context, "pin",
        {"cctalk [--port PORT] pin ADDRESS --enter PIN | --change OLD NEW | --clear OLD [--format "
         "text|json]"},
        "pin enters the PIN (218), or enters the old one and sets a new one (219; clearing sets 0). A PIN\n"
        "is a 32-bit number; it is never shown.\n");
    auto args = AddDeviceArgs(*command, "", false);
    struct Words {
        std::string enter, clear;
        std::vector<std::string> change;
    };
    auto words = std::make_shared<Words>();
    command->add_option("--enter", words->enter, "the PIN");
    command->add_option("--change", words->change, "OLD NEW")->expected(2);
    command->add_option("--clear", words->clear, "the PIN to clear");
    command->callback([&context, args, words] {
        auto options = std::make_shared<PinOptions>();
        if (!ReadWords(context, "pin", *args, 0, options->address)) return;
        if (!ReadFormat(context, args->format, false, options->json)) return;
        if (int(!words->enter.empty()) + int(!words->change.empty()) + int(!words->clear.empty()) != 1)
            return context.fail("pin takes one of --enter, --change and --clear");
        if (!words->enter.empty()) {
            if (!ReadPin(context, "--enter", words->enter, options->pin)) return;
        } else if (!words->clear.empty()) {
            options->action = PinOptions::Action::Clear;
            if (!ReadPin(context, "--clear", words->clear, options->pin)) return;
        } else {
            options->action = PinOptions::Action::Change;
            if (!ReadPin(context, "--change", words->change[0], options->pin) ||
                !ReadPin(context, "--change", words->change[1], options->newPin))
                return;
        }
        RunOnDevice(context,
                    [options](cctalk::Link& link, DeviceIo& io) { return RunPin(link, *options, io); });
    });
}

void AddBaud(CLI::App& app, CliContext& context) {
    CLI::App* command = AddCommand(
        app, context, "baud",
        {"cctalk [--port PORT] [--baud RATE] baud ADDRESS [--switch RATE | --max | --supported]",
         "       [--format text|json]"},
        "baud asks the rate in use (113), the highest the device has (--max) or which of the public\n"
        "rates it takes (--supported); --switch moves the device and then the host to RATE and checks\n"
        "with a simple poll, or goes back and says where the device may be. Other devices on the line\n"
        "stay at their rate.\n");
    auto args = AddDeviceArgs(*command, "", false);
    struct Words {
        std::string rate;
        bool max = false, supported = false;
    };
    auto words = std::make_shared<Words>();
    command->add_option("--switch", words->rate, "the rate to switch to");
    command->add_flag("--max", words->max, "the highest rate the device has");
    command->add_flag("--supported", words->supported, "the public rates the device takes");
    command->callback([&context, args, words] {
        auto options = std::make_shared<BaudOptions>();
        if (!ReadWords(context, "baud", *args, 0, options->address)) return;
        if (!ReadFormat(context, args->format, false, options->json)) return;
        if (int(!words->rate.empty()) + int(words->max) + int(words->supported) > 1)
            return context.fail("--switch, --max and --supported exclude each other");
        if (words->max) options->action = BaudOptions::Action::Maximum;
        if (words->supported) options->action = BaudOptions::Action::Supported;
        if (!words->rate.empty()) {
            long long rate = 0;
            options->action = BaudOptions::Action::Switch;
            if (!ParseNumber(words->rate, 100'000'000, rate) ||
                !devices::BaudCodeOf(static_cast<long>(rate)) || BaudCodeOfRate(words->rate) < 0)
                return context.fail(
                    "--switch takes a rate both the public table and this line have (4800, 9600, "
                    "19200, 38400, 57600, 115200), not '" +
                    words->rate + "'");
            options->rate = static_cast<long>(rate);
        }
        RunOnDevice(context, [&context, options](cctalk::Link& link, DeviceIo& io) {
            options->hostBaudCode = context.baudCode;
            return RunBaud(link, *options, io);
        });
    });
}

void AddStorage(CLI::App& app, CliContext& context) {
    CLI::App* command = AddCommand(
        app, context, "storage",
        {"cctalk [--port PORT] storage ADDRESS [--read N | --write N HEX | --dump FILE | --load FILE]",
         "       [--format text|json]"},
        "storage says what the device offers for data (216), reads a block (215) or writes one (214) and\n"
        "reads it back; --dump writes every readable block to FILE (whole or not at all), --load writes\n"
        "FILE back block by block, each read back. Block numbers start at 0.\n");
    auto args = AddDeviceArgs(*command, "", false);
    struct Words {
        std::string read, dump, load;
        std::vector<std::string> write;
    };
    auto words = std::make_shared<Words>();
    command->add_option("--read", words->read, "the block to read");
    command->add_option("--write", words->write, "N HEX: the block and its bytes")->expected(2);
    command->add_option("--dump", words->dump, "the file for every readable block");
    command->add_option("--load", words->load, "the file to write back");
    command->callback([&context, args, words] {
        using Action = StorageOptions::Action;
        auto options = std::make_shared<StorageOptions>();
        if (!ReadWords(context, "storage", *args, 0, options->address)) return;
        if (!ReadFormat(context, args->format, false, options->json)) return;
        if (int(!words->read.empty()) + int(!words->write.empty()) + int(!words->dump.empty()) +
                int(!words->load.empty()) >
            1)
            return context.fail("--read, --write, --dump and --load exclude each other");
        long long block = 0;
        if (!words->read.empty()) {
            options->action = Action::Read;
            if (!ReadInRange(context, "--read", words->read, 0, 255, block)) return;
        } else if (!words->write.empty()) {
            options->action = Action::Write;
            if (!ReadInRange(context, "--write", words->write[0], 0, 255, block)) return;
            if (!ParseHexBytes(words->write[1], options->data))
                return context.fail("--write takes the block's bytes in hex such as 01A2FF, not '" +
                                    words->write[1] + "'");
        } else if (!words->dump.empty()) {
            options->action = Action::Dump;
            options->file = words->dump;
        } else if (!words->load.empty()) {
            options->action = Action::Load;
            options->file = words->load;
        }
        options->block = static_cast<int>(block);
        RunOnDevice(context,
                    [options](cctalk::Link& link, DeviceIo& io) { return RunStorage(link, *options, io); });
    });
}

}  // namespace

void AddServiceCommands(CLI::App& app, CliContext& context) {
    AddAddress(app, context);
    AddSorter(app, context);
    AddCoinId(app, context);
    AddCounters(app, context);
    AddPin(app, context);
    AddBaud(app, context);
    AddStorage(app, context);
    AddTeach(app, context);
}

}  // namespace cli
