#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <string>

#include "vbus/Options.h"

// The command line of cctalk-vbus is put together from small pieces, one function per group of
// options, so that a new option is one more call in its group (or one more group) and --help
// lists it without anyone editing a text by hand.
namespace vbus {

// An option's value read into the options; the usage error when it cannot be.
using ValueHandler = std::function<std::optional<std::string>(const std::string& value)>;

// Adds an option taking one value (valueName is how --help shows it). The handler runs at each
// occurrence, in the order of the command line, so an option may be given more than once.
CLI::Option* AddValueOption(CLI::App& app, const std::string& name, const std::string& valueName,
                            const std::string& description, ValueHandler handler);
// Adds an option without a value.
CLI::Option* AddFlag(CLI::App& app, const std::string& name, const std::string& description,
                     std::function<void()> set);

// The usage error an option gives unless ok: "NAME VALUE: WHY", where why names what it takes.
std::optional<std::string> Refused(bool ok, const std::string& name, const std::string& value,
                                   const std::string& why);

// --control PATH, on the bus and on its control subcommand.
void AddControlOption(CLI::App& app, Options& o, const std::string& description);
// "control [--control PATH] LINE...": the client of a running bus's control socket.
void AddControlCommand(CLI::App& app, Options& o);

// The groups, in the order --help lists them.
void AddLineOptions(CLI::App& app, Options& o);        // --link, --baud, --no-pace, --delay, --quiet
void AddDeviceOptions(CLI::App& app, Options& o);      // --device, --only, --remove, --move
void AddFaultOptions(CLI::App& app, Options& o);       // --fault
void AddDeviceTimeOptions(CLI::App& app, Options& o);  // --coin-ms, --credit-ms, ..., --keys, --seed
void AddControllerOptions(CLI::App& app, Options& o);  // --master, --interval, --traffic
void AddReplayOptions(CLI::App& app, Options& o);      // --replay, --loop
void AddProgramOptions(CLI::App& app, Options& o);     // --version, --help

// The whole command line of cctalk-vbus over o, with the help text's layout.
void DescribeCommandLine(CLI::App& app, Options& o);

}  // namespace vbus
