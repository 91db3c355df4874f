#include "devices/EventBook.h"

#include <algorithm>

#include "devices/DeviceNames.h"

namespace devices {

namespace {

constexpr int kCounterRange = 255;  // the counter's values 1..255
// A counter lower than the last one is taken as having wrapped when the wrap covers at most half
// the range; further back, the device cannot have counted that far between two polls of ours.
constexpr int kLargestWrap = kCounterRange / 2;
constexpr std::uint8_t kBillStacked = 0;
constexpr std::uint8_t kBillEscrow = 1;

// The counter value of the result pair `age` places older than the newest, `counter`.
std::uint8_t CounterAt(std::uint8_t counter, int age) {
    const int value = counter - age;
    return static_cast<std::uint8_t>(value >= 1 ? value : value + kCounterRange);
}

EventKind KindOf(BillEventClass eventClass) {
    switch (eventClass) {
        case BillEventClass::Status:
            return EventKind::Status;
        case BillEventClass::Reject:
            return EventKind::Reject;
        case BillEventClass::FraudAttempt:
            return EventKind::Fraud;
        case BillEventClass::FatalError:
            return EventKind::Fatal;
        case BillEventClass::Unknown:
            break;
    }
    return EventKind::Error;
}

void Append(std::optional<std::string>& text, const std::string& more) {
    text = text ? *text + "; " + more : more;
}

}  // namespace

const char* EventKindName(EventKind kind) {
    switch (kind) {
        case EventKind::Coin:
            return "coin";
        case EventKind::Bill:
            return "bill";
        case EventKind::Escrow:
            return "escrow";
        case EventKind::Error:
            return "error";
        case EventKind::Status:
            return "status";
        case EventKind::Reject:
            return "reject";
        case EventKind::Fraud:
            return "fraud";
        case EventKind::Fatal:
            return "fatal";
    }
    return "error";
}

std::optional<DeviceEvent> DecodeCoinResult(std::uint8_t a, std::uint8_t b) {
    DeviceEvent event;
    if (a != 0) {
        event.kind = EventKind::Coin;
        event.channel = a;
        event.path = b;
        return event;
    }
    if (b == 0) return std::nullopt;
    event.kind = EventKind::Error;
    event.code = b;
    event.name = CoinErrorName(b);
    return event;
}

std::optional<DeviceEvent> DecodeBillResult(std::uint8_t a, std::uint8_t b) {
    DeviceEvent event;
    if (a != 0) {
        event.kind = b == kBillEscrow ? EventKind::Escrow : EventKind::Bill;
        event.channel = a;
        event.code = b;
        return event;
    }
    BillEventInfo info = BillEventName(b);
    event.kind = KindOf(info.eventClass);
    event.code = b;
    event.name = std::move(info.name);
    return event;
}

int CounterDistance(std::uint8_t from, std::uint8_t to) {
    if (to >= from) return to - from;
    return to + kCounterRange - from;
}

PollResult EventBook::take(std::span<const std::uint8_t> reply) {
    PollResult result;
    result.outcome = Outcome::Ok;
    if (reply.size() < kEventReplyLength) {
        result.counter = reply.empty() ? 0 : reply[0];
        result.malformed = "reply of " + std::to_string(reply.size()) + " bytes, an event buffer has " +
                           std::to_string(kEventReplyLength);
        return result;
    }
    const std::uint8_t counter = reply[0];
    result.counter = counter;
    if (!m_last) {
        m_last = counter;
        result.baseline = true;
        // A counter of c below five has filled only c of the buffer's places since power-up.
        result.buffered = decode(reply, counter == 0 ? 0 : std::min<int>(counter, kBufferedEvents), result);
        return result;
    }
    const std::uint8_t last = *m_last;
    if (counter == last) return result;
    m_last = counter;
    if (counter == 0) {
        result.reset = true;
        return result;
    }
    const int distance = CounterDistance(last, counter);
    if (counter < last && distance > kLargestWrap) {
        result.malformed =
            "event counter went back from " + std::to_string(last) + " to " + std::to_string(counter);
        return result;
    }

    const int kept = std::min(distance, kBufferedEvents);
    result.lost = distance - kept;
    result.events = decode(reply, kept, result);
    return result;
}

std::vector<DeviceEvent> EventBook::decode(std::span<const std::uint8_t> reply, int count,
                                           PollResult& result) const {
    const std::uint8_t counter = reply[0];
    std::vector<DeviceEvent> events;
    for (int age = count - 1; age >= 0; --age) {
        const std::uint8_t a = reply[1 + 2 * age];
        const std::uint8_t b = reply[2 + 2 * age];
        const std::uint8_t at = CounterAt(counter, age);
        if (a > kHighestChannel) {
            Append(result.malformed, "event " + std::to_string(at) + " names " +
                                         (m_source == EventSource::Coins ? "channel " : "bill type ") +
                                         std::to_string(a) + ", above " + std::to_string(kHighestChannel));
            ++result.ignored;
            continue;
        }
        if (m_source == EventSource::Bills && a != 0 && b != kBillStacked && b != kBillEscrow) {
            Append(result.malformed, "event " + std::to_string(at) + ": bill type " + std::to_string(a) +
                                         " with " + std::to_string(b) +
                                         ", neither stacked (0) nor escrow (1)");
            ++result.ignored;
            continue;
        }
        auto event = m_source == EventSource::Coins ? DecodeCoinResult(a, b) : DecodeBillResult(a, b);
        if (!event) {
            ++result.ignored;
            continue;
        }
        event->counter = at;
        events.push_back(std::move(*event));
    }
    return events;
}

PollResult EventBook::poll(Device& device, cctalk::Header header) {
    const auto reply = device.ask(header);
    if (!reply.ok()) {
        PollResult failed;
        failed.outcome = reply.outcome;
        return failed;
    }
    return take(reply.value);
}

}  // namespace devices
