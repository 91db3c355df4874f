#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace devices {

// Names from the public ccTalk tables, each kind in one table in DeviceNames.cpp.

// Coin acceptor error codes (result A = 0 of a 229 event). 0 is the null event; 128..159 read
// "inhibited coin type N" (N = code - 127); a code the table does not hold reads "error N".
std::string CoinErrorName(std::uint8_t code);

// Bill validator event codes (result A = 0 of a 159 event) and the class of each.
enum class BillEventClass : std::uint8_t { Status, Reject, FraudAttempt, FatalError, Unknown };
struct BillEventInfo {
    std::string name;  // "event N" for a code the table does not hold
    BillEventClass eventClass = BillEventClass::Unknown;
};
BillEventInfo BillEventName(std::uint8_t code);

// Self-check fault codes (232); 0 is "OK", an unknown code "fault N".
std::string FaultName(std::uint8_t code);

// Hopper test flags (163): the name of every set bit, register by register (bit 0 of the first
// byte first). A set bit the table does not name reads "register R bit B".
std::vector<std::string> HopperFlagNames(const std::vector<std::uint8_t>& registers);

}  // namespace devices
