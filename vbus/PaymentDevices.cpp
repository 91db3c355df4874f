// The event log of the payment devices and the hopper.
#include "vbus/PaymentDevices.h"

#include <algorithm>

namespace vbus {

namespace {

std::uint8_t Clamp(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// Event counters run 1..255 and then start again at 1; 0 only means "just powered up or reset".
std::uint8_t NextEvent(std::uint8_t counter) {
    return counter == 255 ? 1 : static_cast<std::uint8_t>(counter + 1);
}

}  // namespace

void EventLog::add(std::uint8_t a, std::uint8_t b) {
    m_counter = NextEvent(m_counter);
    m_events.emplace_front(a, b);
    if (m_events.size() > kKept) m_events.pop_back();
}

void EventLog::count(std::uint64_t n) {
    if (n == 0) return;
    if (m_counter == 0) {
        m_counter = 1;
        --n;
    }
    m_counter = static_cast<std::uint8_t>((m_counter - 1 + n % 255) % 255 + 1);
}

void EventLog::clear() {
    m_counter = 0;
    m_events.clear();
}

Bytes EventLog::read() const {
    Bytes data{m_counter};
    for (std::size_t i = 0; i < kKept; ++i) {
        const auto event = i < m_events.size() ? m_events[i] : std::pair<std::uint8_t, std::uint8_t>{0, 0};
        data.push_back(event.first);
        data.push_back(event.second);
    }
    return data;
}

Hopper::Hopper(std::uint8_t address, unsigned seed, double coinMs, Form form)
    : DeviceModel("hopper", address, MakeIdentity("Payout", "VB-HOP1", 0x030001), seed),
      m_coinMs(coinMs),
      m_form(form) {
    setPollingPriority(2, 20);  // every 200 ms while paying
}

void Hopper::update(double nowMs) {
    while (m_remaining > 0 && m_nextCoinMs <= nowMs) {
        if (m_stock == 0) {
            // Nothing comes out however long the motor runs: the payout times out.
            m_unpaid += m_remaining;
            m_remaining = 0;
            m_ranEmpty = true;
            break;
        }
        --m_remaining;
        ++m_paid;
        --m_stock;
        ++m_dispensed;
        m_nextCoinMs += m_coinMs;
    }
}

void Hopper::setStock(int coins, double nowMs) {
    update(nowMs);
    m_stock = std::max(coins, 0);
}

bool Hopper::dispenseRequestHolds(std::span<const std::uint8_t> d, std::uint8_t& count) const {
    switch (m_form) {
        case Form::Zeros:
            if (d.size() != 9 || std::any_of(d.begin(), d.begin() + 8, [](auto b) { return b != 0; }))
                return false;
            count = d[8];
            return true;
        case Form::Serial:
            // The serial number makes sure the coins come from the hopper the host means.
            if (d.size() != 4 ||
                (d[0] | d[1] << 8 | d[2] << 16) != static_cast<int>(identity().serial & 0xFFFFFF))
                return false;
            count = d[3];
            return true;
        case Form::Simple:
            if (d.size() != 1) return false;
            count = d[0];
            return true;
    }
    return false;
}

std::optional<Answer> Hopper::handle(const Request& request, double nowMs) {
    update(nowMs);
    const auto& d = request.data;
    switch (request.header) {
        case 164:
            if (d.size() != 1) return Nak();
            m_enabled = d[0] == 165;
            return Ack();
        case 167: {
            std::uint8_t count = 0;
            if (!dispenseRequestHolds(d, count) || !m_enabled) return Nak();
            if (m_remaining > 0) return Busy();
            m_events = NextEvent(m_events);
            m_remaining = count;
            m_paid = m_unpaid = 0;
            m_ranEmpty = false;
            m_nextCoinMs = nowMs + m_coinMs;
            return Ack();
        }
        case 166:
            return Ack({m_events, Clamp(m_remaining), Clamp(m_paid), Clamp(m_unpaid)});
        case 168:
            return Ack(LowFirst(m_dispensed, 3));
        case 172:
            m_unpaid += m_remaining;
            m_remaining = 0;
            m_enabled = false;
            return Ack({Clamp(m_unpaid)});
        case 171:
            return Ack(TextBytes("EU100A"));
        case 163: {
            std::uint8_t flags = 0;
            if (m_ranEmpty) flags |= hopperflags::kPayoutTimeout;
            if (m_powerUp) flags |= hopperflags::kPowerUp;
            if (!m_enabled) flags |= hopperflags::kPayoutDisabled;
            m_powerUp = false;
            return Ack({flags, 0});
        }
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
    m_powerUp = true;
    m_ranEmpty = false;
}

std::string Hopper::describe() const {
    if (m_remaining == 0) return {};
    return "paying, " + std::to_string(m_remaining) + " coins to go";
}

std::string Hopper::status(double nowMs) {
    update(nowMs);
    static const char* const kForms[] = {"zeros", "serial", "simple"};
    return DeviceModel::status(nowMs) + ", form " + kForms[static_cast<int>(m_form)] + ", " +
           (m_enabled ? "enabled" : "disabled") + ", stock " + std::to_string(m_stock) + ", counter " +
           std::to_string(m_events) + ", remaining " + std::to_string(m_remaining) + ", paid " +
           std::to_string(m_paid) + ", unpaid " + std::to_string(m_unpaid) + ", total " +
           std::to_string(m_dispensed) + (m_ranEmpty ? ", ran empty" : "");
}

}  // namespace vbus
