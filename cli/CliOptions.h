#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cctalk/BusScan.h"

namespace cli {

struct CliCommand {
    enum class Kind { Send, Latency, Ports, Help, Scan };
    Kind kind = Kind::Help;
    std::string port = "COM1";  // as given on the command line
    std::string device;         // the device it names
    int baudCode = 5;           // 9600 baud
    std::uint8_t address = 0;
    std::uint8_t header = 0;
    std::vector<std::uint8_t> data;
    int count = 1000;        // polls of a latency run
    bool crc16 = false;      // frames in the CRC-16 checksum form
    bool encrypted = false;  // --bnv: the frames carry the packet encryption
    // scan
    bool both = false;   // both checksum forms, at the address poll too
    bool sweep = false;  // no address poll: a simple poll to every address
    bool json = false;
    int timeoutMs = cctalk::kDefaultSweepTimeoutMs;  // a sweep's wait for an answer at each address
};

struct ParseResult {
    bool ok = false;
    std::string error;  // one line saying what is wrong, when !ok
    CliCommand command;
};

// Reads the arguments after the program name, as the program does. Options may stand before or
// after the command word.
ParseResult ParseCommandLine(const std::vector<std::string>& args);

// Whole text as an unsigned number in the given base, no sign, no spaces, at most limit.
bool ParseUnsigned(const std::string& text, int base, long long limit, long long& value);
// Decimal or 0x-hex, at most limit.
bool ParseNumber(const std::string& text, long long limit, long long& value);
// The Sio code of a baud rate given in bits per second; -1 for a rate the line does not have.
int BaudCodeOfRate(const std::string& text);

// A byte: decimal or 0x-hex, 0 to 255. False for anything else.
bool ParseByte(const std::string& text, std::uint8_t& value);

}  // namespace cli
