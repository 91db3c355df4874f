#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/CliContext.h"

namespace cli {

// The global options and every command, each added by its own Add...Command function.
void RegisterCommands(CLI::App& app, CliContext& context);

// Reads the arguments after the program name into the context: the first usage error, empty when
// the line is good. help is set when --help or -h was given.
std::string ParseInto(CLI::App& app, CliContext& context, const std::vector<std::string>& args, bool& help);

// The usage lines of every command; full adds what they do and how they exit.
std::string UsageText(const CliContext& context, bool full);
// The usage and help of one command.
std::string CommandHelp(const CommandDoc& doc);

// The whole program without its process: arguments after the program name, exit code. Usage errors
// exit 2 with one line and the usage.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const StopFlag* stop = nullptr);

}  // namespace cli
