#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/Device.h"
#include "devices/MonetaryId.h"

namespace devices {

// How the dispense request (167) carries its count:
// Zeros: eight 0 bytes then N (the console's form); Serial: the serial number (242) lowest byte
// first then N; Simple: N alone.
enum class DispenseForm : std::uint8_t { Zeros, Serial, Simple };
// "zeros", "serial", "simple".
const char* DispenseFormName(DispenseForm form);

// 166: the event counter (moves on at each dispense), coins still to pay, paid and unpaid of the
// last dispense.
struct HopperStatus {
    std::uint8_t counter = 0;
    std::uint8_t remaining = 0;
    std::uint8_t paid = 0;
    std::uint8_t unpaid = 0;
};

// 163: the raw flag registers and the name of every set flag.
struct HopperFlags {
    std::vector<std::uint8_t> registers;
    std::vector<std::string> names;
};

class Hopper : public Device {
public:
    Hopper(cctalk::Link& link, std::uint8_t address) : Device(link, address) {}

    // 164 with 165 (enable) or 0 (disable).
    Outcome enable(bool on);
    // 242: the serial number, three bytes lowest first.
    Reply<std::uint32_t> serialNumber();
    // 167 in the given form. The serial form needs the serial number: pass it, or the call reads
    // it first (one more transaction).
    Outcome dispense(std::uint8_t count, DispenseForm form,
                     std::optional<std::uint32_t> serial = std::nullopt);
    Reply<HopperStatus> status();          // 166
    Reply<std::uint32_t> dispenseCount();  // 168, three bytes lowest first
    Reply<std::uint8_t> emergencyStop();   // 172: the coins not paid
    Reply<HopperFlags> testHopper();       // 163
    Reply<MonetaryId> coin();              // 171, read as a coin ID
};

}  // namespace devices
