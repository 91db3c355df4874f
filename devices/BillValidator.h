#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices/Device.h"
#include "devices/EventBook.h"
#include "devices/MonetaryId.h"

namespace devices {

constexpr std::uint8_t kBillTypes = 16;

struct BillType {
    std::uint8_t type = 0;
    MonetaryId id;
};

// What to do with the bill in escrow (154).
enum class RouteAction : std::uint8_t { Return = 0, Accept = 1, Hold = 255 };

// What a watch does with a bill it finds in escrow: accept or return it at once, or hold it and
// leave the choice to someone else (the device returns it after its own timeout).
enum class EscrowChoice : std::uint8_t { Accept, Return, Hold };

struct RouteResult {
    Outcome outcome = Outcome::NoReply;
    // An ACK may carry an error code: 254 "escrow empty", 255 "failed to route".
    std::optional<std::uint8_t> errorCode;
    std::string error;  // the code in words; empty when the bill was routed
    bool ok() const { return outcome == Outcome::Ok; }
    bool routed() const { return outcome == Outcome::Ok && !errorCode; }
};

// The operating mode (152/153): bit 0 stacker in use, bit 1 escrow in use.
struct OperatingMode {
    bool stacker = false;
    bool escrow = false;
};

// A bill validator: bill types, inhibits, operating mode, events and the escrow.
class BillValidator : public Device {
public:
    BillValidator(cctalk::Link& link, std::uint8_t address) : Device(link, address) {}

    // 157 for one type (1..16). A clean answer is remembered for the events of `poll`.
    Reply<MonetaryId> billId(std::uint8_t type);
    // 157 for types 1, 2, ... until a refusal, a failure or a blank ID, at most 16, then 156 for
    // each country among them not asked yet, so that the IDs carry their amounts. The outcome is Ok
    // when the list ended at a NAK, a blank ID or 16; otherwise the failure that ended it.
    Reply<std::vector<BillType>> readBillTypes();

    // 156 for one country. A clean answer is remembered: the country's bills read from then on, and
    // those already known, carry their amounts.
    Reply<Scaling> scaling(const std::string& country);
    // The clean answers to 156 so far, in the order they came.
    const std::vector<std::pair<std::string, Scaling>>& scalings() const { return m_scalings; }

    Reply<OperatingMode> operatingMode();          // 152
    Outcome setOperatingMode(OperatingMode mode);  // 153

    // 159 through the validator's own event book; bill events carry the ID when it is known.
    PollResult poll();

    // 154 with 1 (accept), 0 (return) or 255 (hold the bill longer).
    RouteResult route(RouteAction action);

    const std::array<std::optional<MonetaryId>, kBillTypes + 1>& knownIds() const { return m_ids; }

private:
    void price(MonetaryId& id) const;

    EventBook m_book{EventSource::Bills};
    std::array<std::optional<MonetaryId>, kBillTypes + 1> m_ids;
    std::vector<std::pair<std::string, Scaling>> m_scalings;
};

// The words for a route error code: "escrow empty", "failed to route", "error N".
std::string RouteErrorName(std::uint8_t code);

}  // namespace devices
