#include "cli/CliOptions.h"

#include <cctype>

#include "cli/CliDoctor.h"
#include "cli/TrafficCommands.h"
#include "serial/PortNaming.h"
#include "serial/Sio.h"

namespace cli {

namespace {

// Whole text as an unsigned number in the given base, no sign, no spaces, at most `limit`.
bool ParseUnsigned(const std::string& text, int base, long long limit, long long& value) {
    if (text.empty() || text.size() > 12) return false;
    value = 0;
    for (char c : text) {
        const int digit = std::isdigit(static_cast<unsigned char>(c))    ? c - '0'
                          : std::isxdigit(static_cast<unsigned char>(c)) ? std::tolower(c) - 'a' + 10
                                                                         : base;
        if (digit >= base) return false;
        value = value * base + digit;
    }
    return value <= limit;
}

bool ParseNumber(const std::string& text, long long limit, long long& value) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return ParseUnsigned(text.substr(2), 16, limit, value);
    return ParseUnsigned(text, 10, limit, value);
}

int BaudCodeOfRate(const std::string& text) {
    long long rate = 0;
    if (!ParseUnsigned(text, 10, 10'000'000, rate)) return -1;
    for (int code = 0; code < 10; ++code)
        if (serial::BaudRateOfCode(code) == rate) return code;
    return -1;
}

ParseResult Fail(std::string error) {
    ParseResult result;
    result.error = std::move(error);
    return result;
}

}  // namespace

bool ParseByte(const std::string& text, std::uint8_t& value) {
    long long number = 0;
    if (!ParseNumber(text, 255, number)) return false;
    value = static_cast<std::uint8_t>(number);
    return true;
}

std::string UsageText(bool full) {
    std::string text =
        "usage: cctalk [--port PORT] [--baud RATE] send ADDRESS HEADER [DATA...]\n"
        "       cctalk [--port PORT] [--baud RATE] latency ADDRESS [--count N]\n"
        "       cctalk ports\n"
        "       cctalk [--port PORT] [--baud RATE] scan [--format text|json] [--timeout-ms N]\n"
        "              [--crc16|--both] [--sweep]\n" +
        TrafficUsage() + DoctorUsage().replace(0, 6, "      ");
    if (!full) return text + "       cctalk --help | --version\n";
    return text +
           "PORT: COM1..COM11 or a device path (default COM1); RATE: 110, 300, 1200, 2400, 4800, 9600,\n"
           "19200, 38400, 57600 or 115200 (default 9600); ADDRESS, HEADER, DATA: 0..255, decimal or 0x-hex.\n"
           "send exits 0 for an ACK alone (or any answer to an address poll or clash), 1 otherwise;\n"
           "latency exits 0 when every poll was acknowledged, 1 as soon as its port has gone, 130 when\n"
           "interrupted (printing the polls done so far); usage errors and ports that cannot be opened exit\n"
           "2.\n"
           "--crc16: send, latency and scan use the CRC-16 checksum form instead of the 8-bit sum.\n"
           "scan: an address poll (8-bit form; both forms with --both), then, when nobody answered it or\n"
           "with --sweep, a simple poll to every address 2..255 in both forms (only CRC-16 with --crc16),\n"
           "waiting N ms at each (--timeout-ms, 1..1000, default 10); each device found is asked who it\n"
           "is. Exits 0 when a device was found, 1 when none, 2 on usage errors or a lost port.\n" +
           TrafficHelp() + DoctorHelp() + "--help prints this text, --version the version.\n";
}

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
    ParseResult result;
    CliCommand& command = result.command;
    std::vector<std::string> words;
    bool countGiven = false;
    std::string scanOptionGiven;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            command.kind = CliCommand::Kind::Help;
            result.ok = true;
            return result;
        }
        if (arg == "--crc16" || arg == "--both" || arg == "--sweep") {
            (arg == "--crc16" ? command.crc16 : arg == "--both" ? command.both : command.sweep) = true;
            continue;
        }
        if (arg == "--format" || arg == "--timeout-ms") {
            if (i + 1 >= args.size()) return Fail(arg + " needs a value");
            const std::string& value = args[++i];
            if (arg == "--format") {
                if (value != "text" && value != "json")
                    return Fail("unknown format '" + value + "' (text or json)");
                command.json = value == "json";
            } else {
                long long ms = 0;
                if (!ParseNumber(value, cctalk::kMaxSweepTimeoutMs, ms) || ms < 1)
                    return Fail("--timeout-ms needs a number from 1 to " +
                                std::to_string(cctalk::kMaxSweepTimeoutMs) + ", not '" + value + "'");
                command.timeoutMs = static_cast<int>(ms);
            }
            scanOptionGiven = arg;
            continue;
        }
        if (arg == "--port" || arg == "--baud" || arg == "--count") {
            if (i + 1 >= args.size()) return Fail(arg + " needs a value");
            const std::string& value = args[++i];
            if (arg == "--port") {
                command.port = value;
            } else if (arg == "--baud") {
                command.baudCode = BaudCodeOfRate(value);
                if (command.baudCode < 0) return Fail("unknown baud rate '" + value + "'");
            } else {
                long long count = 0;
                if (!ParseNumber(value, 10'000'000, count) || count < 1)
                    return Fail("--count needs a number from 1 to 10000000, not '" + value + "'");
                command.count = static_cast<int>(count);
                countGiven = true;
            }
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') return Fail("unknown option '" + arg + "'");
        words.push_back(arg);
    }

    if (words.empty()) return Fail("no command given");
    const std::string& verb = words[0];
    if (verb == "ports") {
        if (words.size() > 1) return Fail("ports takes no arguments");
        command.kind = CliCommand::Kind::Ports;
    } else if (verb == "scan") {
        if (words.size() > 1) return Fail("scan takes no arguments, not '" + words[1] + "'");
        command.kind = CliCommand::Kind::Scan;
    } else if (verb == "send" || verb == "latency") {
        const bool send = verb == "send";
        command.kind = send ? CliCommand::Kind::Send : CliCommand::Kind::Latency;
        if (words.size() < 2) return Fail(verb + ": missing ADDRESS");
        if (!ParseByte(words[1], command.address))
            return Fail("ADDRESS must be 0..255, not '" + words[1] + "'");
        if (send) {
            if (words.size() < 3) return Fail("send: missing HEADER");
            if (!ParseByte(words[2], command.header))
                return Fail("HEADER must be 0..255, not '" + words[2] + "'");
            for (std::size_t i = 3; i < words.size(); ++i) {
                std::uint8_t byte = 0;
                if (!ParseByte(words[i], byte)) return Fail("DATA must be 0..255, not '" + words[i] + "'");
                command.data.push_back(byte);
            }
            // The length byte of the frame counts the data.
            if (command.data.size() > 255) return Fail("at most 255 DATA bytes fit in one frame");
        } else if (words.size() > 2) {
            return Fail("latency takes one ADDRESS, not '" + words[2] + "'");
        }
    } else {
        return Fail("unknown command '" + verb + "'");
    }
    if (countGiven && command.kind != CliCommand::Kind::Latency) return Fail("--count belongs to latency");
    if (command.kind != CliCommand::Kind::Scan) {
        if (command.both) scanOptionGiven = "--both";
        if (command.sweep) scanOptionGiven = "--sweep";
        if (!scanOptionGiven.empty()) return Fail(scanOptionGiven + " belongs to scan");
    }
    if (command.crc16 && command.both) return Fail("--crc16 and --both exclude each other");
    if (command.crc16 && command.kind == CliCommand::Kind::Ports)
        return Fail("--crc16 does not apply to ports");

    if (command.kind != CliCommand::Kind::Ports) {
        command.device = serial::DeviceOfPortArgument(command.port);
        if (command.device.empty())
            return Fail("unknown port '" + command.port + "' (COM1..COM11 or a device path)");
    }
    result.ok = true;
    return result;
}

}  // namespace cli
