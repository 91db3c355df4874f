#pragma once

#include <cstdint>
#include <optional>
#include <set>

#include "cctalk/Transact.h"
#include "devices/Device.h"

namespace devices {

// Where a device went after it was told to change its address, and whether that was seen:
// verified when a simple poll at the new address answers and the old address is silent.
struct AddressMove {
    std::uint8_t from = 0;
    std::optional<std::uint8_t> to;      // for a random move: what the address poll found, if anything
    Outcome outcome = Outcome::NoReply;  // of the change command itself
    bool newAnswers = false;
    bool oldSilent = false;
    bool verified() const { return outcome == Outcome::Ok && to && newAnswers && oldSilent; }
};

// 254 at one address: whether a device answers there.
Outcome SimplePoll(cctalk::Link& link, std::uint8_t address);
// Whether nothing answers a simple poll at the address within a short wait (no device there now).
bool SilentAt(cctalk::Link& link, std::uint8_t address);

// 253 to every device at once: the addresses that answered. The link's waits are what they were
// when it returns. nullopt when the request was not echoed.
std::optional<std::set<std::uint8_t>> AddressPoll(cctalk::Link& link);

// Reads and drops what is still arriving until the line has been quiet for a reply's longest gap.
void DrainLine(cctalk::Link& link);

// 251 with the new address (2..255), then the verification.
AddressMove ChangeAddress(cctalk::Link& link, std::uint8_t from, std::uint8_t to);

// An address poll for what is on the bus, 250, another address poll: the one address that is new
// is where the device went; then the verification.
AddressMove RandomAddress(cctalk::Link& link, std::uint8_t from);

}  // namespace devices
