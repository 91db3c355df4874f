// A hopper paying out one coin at a time against its stock, in three payout forms.
#include "vbus/devices/SimulatedHopper.h"

#include <algorithm>

#include "cctalk/Header.h"

namespace vbus {

using cctalk::Header;

namespace {

// Counts travel as one byte each, so a larger value is sent as the nearest limit instead of
// wrapping: 300 would go out as 255, not 44.
std::uint8_t Clamp(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

}  // namespace

SimulatedHopper::SimulatedHopper(std::uint8_t address, unsigned seed, double coinMs, Form form)
    : DeviceModel("hopper", address, MakeIdentity("Payout", "VB-HOP1", 0x030001), seed),
      m_coinMs(coinMs),
      m_form(form) {
    setPollingPriority(2, 20);  // every 200 ms while paying
    declareStorage(DataStorage{});
}

// Nothing runs between calls: each caller first settles the coins that fell due up to nowMs. With
// 250 ms a coin, three coins ordered at 1000 are due at 1250, 1500 and 1750; a call at 1600 pays
// two and leaves one. Remaining, paid and unpaid together keep adding up to the count last
// ordered.
void SimulatedHopper::update(double nowMs) {
    while (m_remaining > 0 && m_nextCoinMs <= nowMs) {
        // Tested only when a coin is due, so five coins from a stock of three give 3 paid and 2
        // unpaid at the time of the fourth.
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
        // Counted from the due time, not from nowMs, so a late call does not stretch the payout.
        m_nextCoinMs += m_coinMs;
    }
}

// Coins already due come out of the old stock before it is replaced. A negative count becomes 0,
// the one value update() takes for empty.
void SimulatedHopper::setStock(int coins, double nowMs) {
    update(nowMs);
    m_stock = std::max(coins, 0);
}

// Checks the request against the payout form; count is written only when the result is true.
bool SimulatedHopper::dispenseRequestHolds(std::span<const std::uint8_t> d, std::uint8_t& count) const {
    switch (m_form) {
        case Form::Zeros:
            if (d.size() != 9 ||
                (!m_keyAsked && std::any_of(d.begin(), d.begin() + 8, [](auto b) { return b != 0; })))
                return false;
            count = d[8];
            return true;
        // The low 24 bits of the serial number come first, low byte first: 0x010203 arrives as 3,
        // 2, 1, followed by the count.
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

std::optional<Answer> SimulatedHopper::handle(const Request& request, double nowMs) {
    update(nowMs);
    const auto& d = request.data;
    switch (static_cast<Header>(request.header)) {
        case Header::EnableHopper:
            if (d.size() != 1) return Nak();
            m_enabled = d[0] == 165;
            return Ack();
        case Header::DispenseHopperCoins: {
            std::uint8_t count = 0;
            // Tested before the busy state, so a malformed request gets a Nak even during a
            // payout, and neither refusal moves the event counter.
            if (!dispenseRequestHolds(d, count) || !m_enabled) return Nak();
            if (m_remaining > 0) return Busy();
            m_events = NextEventCounter(m_events);
            // A count of 0 is accepted too: it steps the counter and clears the last payout's
            // figures, but pays nothing.
            m_remaining = count;
            m_paid = m_unpaid = 0;
            m_ranEmpty = false;
            m_nextCoinMs = nowMs + m_coinMs;
            return Ack();
        }
        case Header::RequestHopperStatus:
            return Ack({m_events, Clamp(m_remaining), Clamp(m_paid), Clamp(m_unpaid)});
        case Header::RequestHopperDispenseCount:
            return Ack(LowFirst(m_dispensed, 3));
        case Header::EmergencyStop:
            // The update() above has already paid the coins that were due, so only those still
            // inside count as unpaid. A second stop repeats the same figure.
            m_unpaid += m_remaining;
            m_remaining = 0;
            m_enabled = false;
            return Ack({Clamp(m_unpaid)});
        case Header::RequestCipherKey:
            m_keyAsked = true;
            return Ack(Bytes(8, 0));
        case Header::PumpRng:
            return Ack();
        case Header::RequestVariableSet:
            return Ack(m_variables);
        case Header::ModifyVariableSet:
            // The length must match, which keeps the set at its initial four bytes.
            if (d.size() != m_variables.size()) return Nak();
            m_variables.assign(d.begin(), d.end());
            return Ack();
        case Header::RequestHopperCoin:
            return Ack(TextBytes("EU100A"));
        case Header::TestHopper: {
            std::uint8_t flags = 0;
            if (m_ranEmpty) flags |= hopperflags::kPayoutTimeout;
            if (m_powerUp) flags |= hopperflags::kPowerUp;
            if (!m_enabled) flags |= hopperflags::kPayoutDisabled;
            // Cleared after the flags are built, so one answer after power-up or reset carries the
            // flag; the ran-empty flag stays until the next accepted dispense or a reset.
            m_powerUp = false;
            return Ack({flags, 0});
        }
        case Header::RequestPayoutHighLowStatus: {
            // Both level sensors fitted; the low one trips when the hopper runs short.
            std::uint8_t status = 0x30;
            // A stock of 49 answers 0x31, 50 to 999 answer 0x30, and 1000 answers 0x32.
            if (m_stock < 50) status |= 0x01;
            if (m_stock >= 1000) status |= 0x02;
            return Ack({status});
        }
        default:
            return std::nullopt;
    }
}

// A payout cut off here is booked as unpaid, after the coins already due are paid. Stock, the
// total dispensed and the variable set survive.
void SimulatedHopper::reset(double nowMs) {
    update(nowMs);
    m_unpaid += m_remaining;
    m_remaining = 0;
    m_enabled = false;
    m_events = 0;
    m_powerUp = true;
    m_ranEmpty = false;
    m_keyAsked = false;
}

std::string SimulatedHopper::describe() const {
    // Being const, this cannot settle due coins, so the number is as of the last update().
    if (m_remaining == 0) return {};
    return "paying, " + std::to_string(m_remaining) + " coins to go";
}

std::string SimulatedHopper::status(double nowMs) {
    update(nowMs);
    // Indexed by the value of Form, so the order must follow the enum.
    static const char* const kForms[] = {"zeros", "serial", "simple"};
    return DeviceModel::status(nowMs) + ", form " + kForms[static_cast<int>(m_form)] + ", " +
           (m_enabled ? "enabled" : "disabled") + ", stock " + std::to_string(m_stock) + ", counter " +
           std::to_string(m_events) + ", remaining " + std::to_string(m_remaining) + ", paid " +
           std::to_string(m_paid) + ", unpaid " + std::to_string(m_unpaid) + ", total " +
           std::to_string(m_dispensed) + (m_ranEmpty ? ", ran empty" : "");
}

}  // namespace vbus
