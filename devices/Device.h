#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cctalk/BusScan.h"
#include "cctalk/Header.h"
#include "cctalk/Transact.h"

namespace devices {

// How one transaction ended, from the link status word and the reply's header.
enum class Outcome : std::uint8_t {
    Ok,           // ACK, echo, timing and checksum in order
    Refused,      // NAK
    Busy,         // BUSY
    NoReply,      // no reply, or it stopped half-way
    LineFault,    // the echo failed: collision or no bus interface
    BadChecksum,  // a reply that does not add up
    WrongSource,  // a well-formed ACK from another address
    Malformed,    // an ACK whose data does not have the length or values the command needs
};

// "ok", "refused (NAK)", "busy", "no reply", "no echo", "checksum error", "wrong source",
// "malformed reply". The text refers to static storage.
const char* OutcomeText(Outcome outcome);

// The outcome of a returned record; Ok only for a clean ACK.
Outcome OutcomeOf(const cctalk::TCcFrame& reply);

// The result of one question to a device: the decoded value when the outcome is Ok.
template <class T>
struct Reply {
    Outcome outcome = Outcome::NoReply;
    T value{};
    bool ok() const { return outcome == Outcome::Ok; }
};

// What a device answers to 245, reduced to the kinds this layer has workflows for.
enum class DeviceCategory : std::uint8_t { CoinAcceptor, BillValidator, Hopper, Other };
DeviceCategory CategoryOf(const std::string& text);

// The device's own test (232): 0 is OK; some faults add a byte naming the part (a coin channel,
// a sensor).
struct SelfCheck {
    std::uint8_t code = 0;
    std::optional<std::uint8_t> extra;
    std::string name;  // from the fault code table; "fault N" for a code it does not hold
    bool passed() const { return code == 0; }
};

// The interval a device asks to be polled at (249). nullopt when it gives none (units 0: it
// signals by hardware lines) or a unit that has no length.
struct PollingPriority {
    std::uint8_t units = 0;
    std::uint8_t value = 0;
    std::optional<int> intervalMs;
};

// One device at one address on a link. Each method is one transaction (unless it says more),
// so the window can call one per event-loop tick and the command line can loop.
class Device {
public:
    Device(cctalk::Link& link, std::uint8_t address) : m_link(link), m_address(address) {}

    std::uint8_t address() const { return m_address; }
    cctalk::Link& link() { return m_link; }

    // 245, 246, 244, 192, 242, 241, 4: the fields as the bus scan reads and names them (seven
    // transactions). The link's checksum form is the one recorded.
    cctalk::DeviceIdentity identity();
    Reply<std::string> category();             // 245, the text as the device sent it
    Reply<SelfCheck> selfCheck();              // 232
    Reply<PollingPriority> pollingPriority();  // 249

    // Inhibits (230/231): bit n-1 set = channel or bill type n enabled.
    Reply<std::uint16_t> inhibits();
    Outcome setInhibits(std::uint16_t enabledMask);
    // Master inhibit (227/228): true = accepting, false = everything inhibited.
    Reply<bool> masterAccept();
    Outcome setMasterAccept(bool accept);

    // One transaction with any header; the record as it came back.
    cctalk::TCcFrame exchange(cctalk::Header header, std::span<const std::uint8_t> data = {});
    // The data of a clean ACK; outcome otherwise.
    Reply<std::vector<std::uint8_t>> ask(cctalk::Header header, std::span<const std::uint8_t> data = {});

private:
    cctalk::Link& m_link;
    std::uint8_t m_address;
};

}  // namespace devices
