#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vbus {

// One line of the control protocol, read: what to do to which device. Plain data, so the parser
// can be tested and fuzzed without a socket or a bus.
struct ControlCommand {
    enum class Verb { Coin, CoinError, Bill, BillError, Stock, Fault, Reset, Status, Teach, ResetBaud };
    Verb verb = Verb::Status;
    std::uint8_t address = 0;
    // Coin: channel 1..16; coin-error, bill-error, fault: code; bill: type 1..16; stock: coins.
    int value = 0;
    std::optional<std::uint8_t> path;  // coin only: the sorter path it takes, 1..8
};

// The largest stock a hopper can be told to hold.
constexpr int kMostStock = 65535;

// Reads one line ("coin 10 3", numbers in decimal, words apart by spaces or tabs, a trailing
// carriage return ignored); nullopt with the reason in error when it is not understood.
std::optional<ControlCommand> ParseControlLine(std::string_view line, std::string& error);

// The verbs and their arguments, one a line, for error texts and help.
const char* ControlSyntax();

}  // namespace vbus
