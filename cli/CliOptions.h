#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

struct CliCommand {
    enum class Kind { Send, Latency, Ports, Help };
    Kind kind = Kind::Help;
    std::string port = "COM1";  // as given on the command line
    std::string device;         // the device it names
    int baudCode = 5;           // 9600 baud
    std::uint8_t address = 0;
    std::uint8_t header = 0;
    std::vector<std::uint8_t> data;
    int count = 1000;  // polls of a latency run
};

struct ParseResult {
    bool ok = false;
    std::string error;  // one line saying what is wrong, when !ok
    CliCommand command;
};

// Reads the arguments after the program name. Options may stand before or after the command word.
ParseResult ParseCommandLine(const std::vector<std::string>& args);

// A byte: decimal or 0x-hex, 0 to 255. False for anything else.
bool ParseByte(const std::string& text, std::uint8_t& value);

// The usage lines; full adds what the arguments take and what the exit codes mean.
std::string UsageText(bool full);

}  // namespace cli
