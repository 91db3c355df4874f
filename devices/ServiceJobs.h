#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/Device.h"

// The service actions a technician runs on a device: each write is read back, and each result
// says what was written, what the device holds now and whether the two agree.
namespace devices {

constexpr std::uint8_t kSorterPaths = 8;
constexpr std::size_t kCoinIdLength = 6;

// A value written and read back. verified when both went through and the values agree.
template <class T>
struct Written {
    T wanted{};
    Outcome write = Outcome::NoReply;
    Reply<T> back;
    bool verified() const { return write == Outcome::Ok && back.ok() && back.value == wanted; }
};

// Sorter (coin acceptor): a channel's path (210/209), the default path (189/188), the override
// mask (222/221, bit n-1 clear = path n overridden).
Reply<std::uint8_t> SorterPath(Device& device, std::uint8_t channel);
Written<std::uint8_t> SetSorterPath(Device& device, std::uint8_t channel, std::uint8_t path);
Reply<std::uint8_t> DefaultPath(Device& device);
Written<std::uint8_t> SetDefaultPath(Device& device, std::uint8_t path);
Reply<std::uint8_t> OverrideMask(Device& device);
Written<std::uint8_t> SetOverrideMask(Device& device, std::uint8_t mask);

// A coin's ID (185, verified by 184): six characters.
Written<std::string> SetCoinId(Device& device, std::uint8_t channel, const std::string& id);

// The four counters, 24 bits each: insertions (226), accepted (225), rejected (194), fraud (193).
struct DeviceCounters {
    std::array<Reply<std::uint32_t>, 4> counts;  // in that order
    bool anyAnswered() const;
};
DeviceCounters ReadCounters(Device& device);
extern const char* const kCounterNames[4];  // "insertion", "accept", "reject", "fraud"

// PIN (218 enter, 219 new; a new PIN of 0 clears it). Four bytes, lowest first.
Outcome EnterPin(Device& device, std::uint32_t pin);
Outcome NewPin(Device& device, std::uint32_t pin);

// Baud rates by their public codes (113).
std::optional<long> RateOfBaudCode(std::uint8_t code);
std::optional<std::uint8_t> BaudCodeOf(long rate);
// The codes the public table lists, in order.
const std::vector<std::uint8_t>& BaudCodes();
enum class BaudOperation : std::uint8_t { InUse = 0, Switch = 1, Maximum = 2, Supported = 3 };
// InUse and Maximum answer a code; Switch and Supported an ACK (value 0) or a NAK.
Reply<std::uint8_t> Baud(Device& device, BaudOperation operation, std::uint8_t code = 0);

// Data storage (216, 215 and 214 by block number).
struct StorageInfo {
    std::uint8_t memoryType = 0;
    int readBlocks = 0, readBytes = 0;  // a block count of 0 on the wire means 256
    int writeBlocks = 0, writeBytes = 0;
};
// "volatile (lost on reset)", "volatile (lost on power-down)", "permanent (limited use)",
// "permanent (unlimited use)", "memory type N".
std::string MemoryTypeName(std::uint8_t type);
Reply<StorageInfo> Storage(Device& device);
Reply<std::vector<std::uint8_t>> ReadBlock(Device& device, std::uint8_t block);
Written<std::vector<std::uint8_t>> WriteBlock(Device& device, std::uint8_t block,
                                              const std::vector<std::uint8_t>& data);

}  // namespace devices
