#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "devices/Device.h"
#include "devices/MonetaryId.h"

namespace devices {

// Which buffer the events come from: 229 (coin acceptor) or 159 (bill validator).
enum class EventSource : std::uint8_t { Coins, Bills };

enum class EventKind : std::uint8_t {
    Coin,    // a coin accepted: channel and sorter path
    Bill,    // a bill stacked: a credit
    Escrow,  // a bill held in escrow
    Error,   // a coin acceptor error code
    Status,  // bill validator events by class
    Reject,
    Fraud,
    Fatal,
};

// "coin", "bill", "escrow", "error", "status", "reject", "fraud", "fatal".
const char* EventKindName(EventKind kind);

// One result pair of the buffer, decoded.
struct DeviceEvent {
    std::uint8_t counter = 0;  // the event counter value this event was given
    EventKind kind = EventKind::Error;
    std::uint8_t channel = 0;      // coin channel or bill type (result A); 0 for an error or status
    std::uint8_t path = 0;         // a coin's sorter path (result B)
    std::uint8_t code = 0;         // result B of an A = 0 event
    std::string name;              // the code in words; empty for a coin or bill
    std::optional<MonetaryId> id;  // the coin or bill ID, when its table was read
};

// A result pair on its own: A = channel/type, B = path, escrow flag or code. nullopt for the coin
// null event (A = 0, B = 0), which is no event at all. A channel or type above 16 and a bill flag
// other than 0 and 1 are decoded as they stand; the event book judges them.
std::optional<DeviceEvent> DecodeCoinResult(std::uint8_t a, std::uint8_t b);
std::optional<DeviceEvent> DecodeBillResult(std::uint8_t a, std::uint8_t b);

// What one poll of the event buffer brought.
struct PollResult {
    Outcome outcome = Outcome::NoReply;  // of the transaction; the rest is empty unless Ok
    std::uint8_t counter = 0;            // the counter this reply holds
    bool baseline = false;               // the first read: it only set where counting starts
    // On the first read: the events the buffer already held, oldest first. They happened before
    // counting started, so they are shown but never counted.
    std::vector<DeviceEvent> buffered;
    bool reset = false;                    // the counter went back to 0: the device restarted
    int lost = 0;                          // events older than the five the buffer keeps
    int ignored = 0;                       // new result pairs not reported: coin null events, malformed pairs
    std::vector<DeviceEvent> events;       // new events, oldest first
    std::optional<std::string> malformed;  // what was wrong with the reply, in words
    bool ok() const { return outcome == Outcome::Ok; }
};

// The counter's distance from `from` to `to`: it runs 1..255 and wraps to 1; from 0 (power-up or
// reset) every count up to `to` is new.
int CounterDistance(std::uint8_t from, std::uint8_t to);

// Keeps the last counter seen and turns each reply of the buffer into the events since the one
// before. A reply is the data of a 229 or 159 ACK: the counter, then five (A, B) pairs newest first.
//
// Malformed replies are reported in words and polling goes on:
// - shorter than eleven bytes: nothing is counted and the baseline stays, so the next good reply
//   reports everything since the last good one;
// - a counter that went backwards to anything but 0 (further back than half the counter's range,
//   or any new event would have had to come from the future): the new counter becomes the
//   baseline, since a device that restarted its count would otherwise be malformed forever; the
//   events in between cannot be known and are not reported;
// - a new event with a channel or type above 16: that pair is named in `malformed`, the other new
//   events are reported and the baseline moves on.
// Bytes past the eleventh are ignored.
class EventBook {
public:
    explicit EventBook(EventSource source) : m_source(source) {}

    PollResult take(std::span<const std::uint8_t> reply);
    // Reads the device's event buffer (header) and takes it; a failed read reports its outcome only.
    PollResult poll(Device& device, cctalk::Header header);
    // Forget the baseline: the next reply sets it again.
    void clear() { m_last.reset(); }
    std::optional<std::uint8_t> last() const { return m_last; }

private:
    // Decodes the `count` newest pairs of a whole reply, oldest first; what cannot be an event is
    // named in result.malformed or counted in result.ignored.
    std::vector<DeviceEvent> decode(std::span<const std::uint8_t> reply, int count, PollResult& result) const;

    EventSource m_source;
    std::optional<std::uint8_t> m_last;
};

// The buffer keeps five events.
constexpr int kBufferedEvents = 5;
constexpr std::size_t kEventReplyLength = 11;
constexpr std::uint8_t kHighestChannel = 16;

}  // namespace devices
