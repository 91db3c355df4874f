// Devices that take or pay money over time: the hopper and the coin and bill acceptors.
#include <algorithm>

#include "vbus/Devices.h"

namespace vbus {

namespace {

// Event counters run 1..255 and then start again at 1; 0 only means "just powered up or reset".
std::uint8_t NextEvent(std::uint8_t counter) {
    return counter == 255 ? 1 : static_cast<std::uint8_t>(counter + 1);
}

// The counter after n more events.
std::uint8_t AdvanceEvents(std::uint8_t counter, std::uint64_t n) {
    if (n == 0) return counter;
    if (counter == 0) {
        counter = 1;
        --n;
    }
    return static_cast<std::uint8_t>((counter - 1 + n % 255) % 255 + 1);
}

std::uint32_t LowFirstValue(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

std::uint8_t Clamp(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

}  // namespace

Hopper::Hopper(std::uint8_t address, unsigned seed, double coinMs)
    : DeviceModel("hopper", address, MakeIdentity("Payout", "VB-HOP1", 0x030001), seed), m_coinMs(coinMs) {
    setPollingPriority(2, 20);  // every 200 ms while paying
}

void Hopper::update(double nowMs) {
    while (m_remaining > 0 && m_nextCoinMs <= nowMs) {
        if (m_stock == 0) {
            m_unpaid += m_remaining;
            m_remaining = 0;
            break;
        }
        --m_remaining;
        ++m_paid;
        --m_stock;
        ++m_dispensed;
        m_nextCoinMs += m_coinMs;
    }
}

std::optional<Answer> Hopper::handle(const Request& request, double nowMs) {
    update(nowMs);
    const auto& d = request.data;
    switch (request.header) {
        case 164:
            if (d.size() != 1) return Nak();
            m_enabled = d[0] == 165;
            return Ack();
        case 167:
            if (d.size() != 9) return Nak();
            if (!m_enabled) return Nak();
            if (m_remaining > 0) return Busy();
            m_events = NextEvent(m_events);
            m_remaining = d[8];
            m_paid = m_unpaid = 0;
            m_nextCoinMs = nowMs + m_coinMs;
            return Ack();
        case 166:
            return Ack({m_events, Clamp(m_remaining), Clamp(m_paid), Clamp(m_unpaid)});
        case 168:
            return Ack(LowFirst(m_dispensed, 3));
        case 172:
            m_unpaid += m_remaining;
            m_remaining = 0;
            m_enabled = false;
            return Ack({Clamp(m_unpaid)});
        case 217: {
            // Both level sensors fitted; the low one trips when the hopper runs short.
            std::uint8_t status = 0x30;
            if (m_stock < 50) status |= 0x01;
            return Ack({status});
        }
        default:
            return std::nullopt;
    }
}

void Hopper::reset(double nowMs) {
    update(nowMs);
    m_unpaid += m_remaining;
    m_remaining = 0;
    m_enabled = false;
    m_events = 0;
}

std::string Hopper::describe() const {
    if (m_remaining == 0) return {};
    return "paying, " + std::to_string(m_remaining) + " coins to go";
}

CreditAcceptor::CreditAcceptor(std::string kind, std::uint8_t address, Identity identity, unsigned seed,
                               std::uint8_t bufferHeader, std::vector<std::string> channelIds,
                               double creditMs)
    : DeviceModel(std::move(kind), address, std::move(identity), seed),
      m_bufferHeader(bufferHeader),
      m_channelIds(std::move(channelIds)),
      m_creditMs(creditMs),
      m_nextCreditMs(creditMs) {}

void CreditAcceptor::update(double nowMs) {
    std::uint64_t due = TicksDue(m_nextCreditMs, m_creditMs, nowMs);
    if (!m_masterEnabled || due == 0) return;
    std::uint64_t enabled = 0;
    for (std::size_t i = 0; i < m_channelIds.size(); ++i) enabled += (m_inhibit >> i) & 1u;
    if (enabled == 0) return;
    // Only the last five credits stay in the buffer, and the channels come round again after every
    // enabled one had its turn: whole rounds before the last five are only counted.
    constexpr std::uint64_t kKept = 5;
    if (due > kKept) {
        const std::uint64_t skipped = (due - kKept) / enabled * enabled;
        m_events = AdvanceEvents(m_events, skipped);
        due -= skipped;
    }
    for (; due > 0; --due) {
        // Take the enabled channels in turn, so every accepted value shows up sooner or later.
        for (std::size_t tries = 0; tries < m_channelIds.size(); ++tries) {
            const std::size_t index = m_nextChannel;
            m_nextChannel = (m_nextChannel + 1) % m_channelIds.size();
            if (m_inhibit & (1u << index)) {
                m_events = NextEvent(m_events);
                m_buffer.emplace_front(static_cast<std::uint8_t>(index + 1), 0);
                if (m_buffer.size() > 5) m_buffer.pop_back();
                break;
            }
        }
    }
}

std::string CreditAcceptor::channelText(int channel) const {
    if (channel >= 1 && channel <= static_cast<int>(m_channelIds.size())) return m_channelIds[channel - 1];
    return "......";
}

std::optional<Answer> CreditAcceptor::handle(const Request& request, double nowMs) {
    update(nowMs);
    const auto& d = request.data;
    if (request.header == m_bufferHeader) {
        Bytes data{m_events};
        for (std::size_t i = 0; i < 5; ++i) {
            const auto event =
                i < m_buffer.size() ? m_buffer[i] : std::pair<std::uint8_t, std::uint8_t>{0, 0};
            data.push_back(event.first);
            data.push_back(event.second);
        }
        return Ack(std::move(data));
    }
    switch (request.header) {
        case 231:
            if (d.size() != 2) return Nak();
            m_inhibit = static_cast<std::uint16_t>(d[0] | d[1] << 8);
            return Ack();
        case 230:
            return Ack({static_cast<std::uint8_t>(m_inhibit), static_cast<std::uint8_t>(m_inhibit >> 8)});
        case 228:
            if (d.size() != 1) return Nak();
            m_masterEnabled = d[0] & 1;
            return Ack();
        case 227:
            return Ack({static_cast<std::uint8_t>(m_masterEnabled ? 1 : 0)});
        default:
            return std::nullopt;
    }
}

void CreditAcceptor::reset(double nowMs) {
    update(nowMs);
    m_events = 0;
    m_buffer.clear();
}

std::string CreditAcceptor::describe() const {
    if (m_buffer.empty()) return {};
    return "event " + std::to_string(m_events) + ", last " + channelText(m_buffer.front().first);
}

CoinAcceptor::CoinAcceptor(std::uint8_t address, unsigned seed, double creditMs)
    : CreditAcceptor("coin", address, MakeIdentity("Coin Acceptor", "VB-COIN6", 0x0A0001, 1), seed, 229,
                     {"EU005A", "EU010A", "EU020A", "EU050A", "EU100A", "EU200A"}, creditMs) {
    setPollingPriority(2, 20);
}

std::optional<Answer> CoinAcceptor::handle(const Request& request, double nowMs) {
    const auto& d = request.data;
    switch (request.header) {
        case 248:
            return Ack({0});
        case 240:
            if (d.size() != 1) return Nak();
            return Ack();
        case 236:
            return Ack({0});
        case 222:
            if (d.size() != 1) return Nak();
            m_sorterOverride = d[0];
            return Ack();
        case 221:
            return Ack({m_sorterOverride});
        case 218:
            if (d.size() != 4) return Nak();
            return LowFirstValue(d) == m_pin ? Ack() : Nak();
        case 219:
            if (d.size() != 4) return Nak();
            m_pin = LowFirstValue(d);
            return Ack();
        case 184:
            if (d.size() != 1 || d[0] == 0 || d[0] > 16) return Nak();
            return Ack(TextBytes(channelText(d[0])));
        default:
            return CreditAcceptor::handle(request, nowMs);
    }
}

BillAcceptor::BillAcceptor(std::uint8_t address, unsigned seed, double creditMs)
    : CreditAcceptor("bill", address, MakeIdentity("Bill Validator", "VB-BILL4", 0x280001, 1), seed, 159,
                     {"EU0005A", "EU0010A", "EU0020A", "EU0050A"}, creditMs) {
    setPollingPriority(2, 50);
}

}  // namespace vbus
