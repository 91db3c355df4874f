#pragma once

#include "cli/CliContext.h"

// Each command of cctalk registers itself: its subcommand, usage and help, options, and a callback
// that checks them and sets what runs it. A new command adds its function here and one call in
// RegisterCommands.
namespace cli {

void AddSendCommand(CLI::App& app, CliContext& context);       // SendCommands.cpp
void AddLatencyCommand(CLI::App& app, CliContext& context);    // SendCommands.cpp
void AddPortsCommand(CLI::App& app, CliContext& context);      // SendCommands.cpp
void AddScanCommand(CLI::App& app, CliContext& context);       // CliScan.cpp
void AddMonitorCommand(CLI::App& app, CliContext& context);    // TrafficCommands.cpp
void AddDecodeCommand(CLI::App& app, CliContext& context);     // TrafficCommands.cpp
void AddInfoCommand(CLI::App& app, CliContext& context);       // InfoCommand.cpp
void AddSelfCheckCommand(CLI::App& app, CliContext& context);  // InfoCommand.cpp
void AddInhibitCommand(CLI::App& app, CliContext& context);    // InhibitCommand.cpp
void AddCreditsCommand(CLI::App& app, CliContext& context);    // CreditsCommand.cpp
void AddBillsCommand(CLI::App& app, CliContext& context);      // CreditsCommand.cpp
void AddPayoutCommand(CLI::App& app, CliContext& context);     // PayoutCommand.cpp
void AddImportCommand(CLI::App& app, CliContext& context);     // ImportCommand.cpp
void AddDoctorCommand(CLI::App& app, CliContext& context);     // CliDoctor.cpp
void AddRunCommand(CLI::App& app, CliContext& context);        // RunCommand.cpp
void AddConformCommand(CLI::App& app, CliContext& context);    // ConformCommand.cpp
// address, sorter, coin-id, counters, pin, baud, storage
void AddServiceCommands(CLI::App& app, CliContext& context);  // ServiceVerbs.cpp

void AddEncryptionCommand(CLI::App& app, CliContext& context);  // EncryptionCommand.cpp

}  // namespace cli
