#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cctalk/EncryptionSupport.h"
#include "cli/CliOptions.h"
#include "cli/TrafficCommands.h"
#include "serial/Line.h"

namespace cctalk {
struct Link;
}
// Only the files that register commands read CLI11 itself.
namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace cli {

// Set (from a signal handler) to end a running command early; it then reports what it did so far.
using StopFlag = volatile std::sig_atomic_t;

// What --help shows for one command: its usage lines (each after "cctalk ") and a paragraph on
// what it does and how it exits.
struct CommandDoc {
    std::string name;
    std::vector<std::string> usage;
    std::string help;
    std::string addresses;  // the ADDRESS range it accepts, for its --help; empty when it takes none
};

// Everything a command needs while the command line is read and then run. Each command registers
// itself with an Add...Command(CLI::App&, CliContext&) function: its subcommand, its options and a
// callback that checks them and sets `run`.
struct CliContext {
    CliContext(std::ostream& out, std::ostream& err, const StopFlag* stop) : out(out), err(err), stop(stop) {}

    std::ostream& out;
    std::ostream& err;
    const StopFlag* stop = nullptr;
    bool stopRequested() const { return stop && *stop; }

    // The global options, given before or after the command word.
    std::string port = "COM1";  // as given on the command line
    std::string baud;           // as given; empty for 9600
    bool crc16 = false;
    std::string pin;  // --pin as given; never printed
    std::string bnv;  // --bnv as given; never printed
    // Filled from them once the line is read.
    std::string device;  // the device the port names
    int baudCode = 5;    // 9600 baud
    bool portGiven = false;
    bool baudGiven = false;
    // --pin read: entered (218) at the device verb's address before its first command.
    std::optional<std::uint32_t> pinCode;
    // Why the chosen verb takes no --pin (it talks to the whole bus, or keeps PINs of its own); empty
    // when it takes one.
    std::string pinRefused;
    std::uint8_t deviceAddress = 0;  // the ADDRESS a device verb was given
    // --bnv read: frames to and from the devices carry the packet encryption with this code.
    std::optional<cctalk::EncryptionCode> bnvCode;
    std::string verb;  // the command word chosen
    // What the device of a device verb answered to 111, when it did.
    std::optional<cctalk::EncryptionSupport> encryption;

    // The settings of send, latency, ports and scan, and of monitor and decode.
    CliCommand command;
    TrafficCommand traffic;

    std::vector<CommandDoc> docs;
    // Set by the chosen command's callback: the first usage error (exit 2) or what runs it.
    std::string error;
    bool usesPort = true;  // false for commands that never open the port (ports, decode)
    std::function<int()> run;

    // Keeps the first usage error only: it is the one the user reads.
    void fail(const std::string& message) {
        if (error.empty()) error = message;
    }
};

// A new subcommand with its help, registered in the context; addresses is the ADDRESS range it
// accepts ("1..255"), if it takes one.
CLI::App* AddCommand(CLI::App& app, CliContext& context, const std::string& name,
                     std::vector<std::string> usage, std::string help, std::string addresses = {});

// The check of a number option whose refusal reads as words: "--duration takes seconds above 0, not
// 'abc'" for a value that is no number or too small (below min, or not above it when minExcluded),
// "takes OVER, not '...'" for one above max. whole: integers only.
struct NumberWords {
    std::string takes;
    std::string over;
    double min = 0;
    double max = 0;
    bool minExcluded = false;
    bool whole = false;
};
// Its CLI11 form, for add_option(...)->check(...).
CLI::Validator NumberCheck(const NumberWords& words);

// --format: text (or nothing), or json (jsonl for running commands), machine then set; the usage
// error for anything else.
bool ReadFormat(CliContext& context, const std::string& text, bool running, bool& machine);

// Opens the chosen port as the window does and runs body over it; a port that cannot be opened is
// one line on err and exit 2.
// The lines the chosen port opens on: native ones, with the packet encryption over them for --bnv.
serial::LineFactory LineFactoryOf(const CliContext& context);

int WithLink(CliContext& context, const std::function<int(cctalk::Link&)>& body);

}  // namespace cli
