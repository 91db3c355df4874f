// The bill validator: bills come in on a timer or through the control socket, wait in escrow when
// the operating mode says so, and go to the stacker or back out as the host routes them.
#include "vbus/devices/SimulatedBillValidator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cctalk/Header.h"

namespace vbus {

using cctalk::Header;
using cctalk::ToByte;

SimulatedBillValidator::SimulatedBillValidator(std::uint8_t address, unsigned seed, double creditMs,
                                               double escrowMs)
    : SimulatedCreditAcceptor("bill", address, MakeIdentity("Bill Validator", "VB-BILL4", 0x280001, 1), seed,
                              ToByte(Header::ReadBufferedBillEvents),
                              {"EU0005A", "EU0010A", "EU0020A", "EU0050A"}, 7, creditMs, false),
      m_escrowMs(escrowMs) {
    setPollingPriority(2, 50);
}

void SimulatedBillValidator::setScaling(std::vector<CountryScaling> scaling) {
    m_scaling = std::move(scaling);
    dataChanged();
}

const CountryScaling* SimulatedBillValidator::scalingOf(std::span<const std::uint8_t> country) const {
    const auto it = std::find_if(m_scaling.begin(), m_scaling.end(), [&](const CountryScaling& s) {
        return country.size() == 2 && s.country.size() == 2 && s.country[0] == country[0] &&
               s.country[1] == country[1];
    });
    return it == m_scaling.end() ? nullptr : &*it;
}

void SimulatedBillValidator::take(int type, double atMs) {
    ++m_audit.inserted;
    if (!masterEnabled()) {
        ++m_audit.rejected;
        m_log.add(0, codes::kBillMasterInhibit);
    } else if (!programmed(type)) {
        ++m_audit.rejected;
        m_log.add(0, codes::kBillInvalid);
    } else if (!channelOpen(type)) {
        ++m_audit.rejected;
        m_log.add(0, codes::kBillInhibited);
    } else if (m_mode & kEscrow) {
        m_escrow = static_cast<std::uint8_t>(type);
        m_escrowUntil = atMs + m_escrowMs;
        m_log.add(m_escrow, 1);
    } else {
        ++m_audit.accepted;
        m_log.add(static_cast<std::uint8_t>(type), 0);
    }
}

void SimulatedBillValidator::returnEscrow() {
    m_escrow = 0;
    m_log.add(0, codes::kBillReturned);
}

// The timer plays a customer who feeds a bill of each accepted type in turn and, when nobody routes
// it, waits for it to come back out of escrow before the next one.
void SimulatedBillValidator::update(double nowMs) {
    const bool ticking = m_creditMs > 0;
    const bool escrowEnds = m_escrowMs > 0;
    for (;;) {
        if (m_escrow != 0) {
            // A bill due at the very moment the escrow runs out comes in after the returned one.
            if (escrowEnds && m_escrowUntil <= nowMs && (!ticking || m_escrowUntil <= m_nextCreditMs)) {
                returnEscrow();
                continue;
            }
            if (!ticking || m_nextCreditMs > nowMs) return;
            // No bill goes in while one waits in escrow.
            const double until = escrowEnds && m_escrowUntil <= nowMs
                                     ? std::nextafter(m_escrowUntil, -std::numeric_limits<double>::infinity())
                                     : nowMs;
            TicksDue(m_nextCreditMs, m_creditMs, until);
            continue;
        }
        if (!ticking || m_nextCreditMs > nowMs) return;
        const int open = openChannels();
        if (open == 0) {
            TicksDue(m_nextCreditMs, m_creditMs, nowMs);
            return;
        }
        if (!(m_mode & kEscrow)) {
            // Each bill is stacked at once: whole rounds before the last five are only counted.
            const std::uint64_t due = countWholeRounds(TicksDue(m_nextCreditMs, m_creditMs, nowMs), open);
            for (std::uint64_t i = 0; i < due; ++i) take(nextOpenChannel(), nowMs);
            return;
        }
        const double at = m_nextCreditMs;
        if (escrowEnds) {
            // Bill in, bill back out: a cycle of two events that repeats while nobody routes. Far
            // behind, whole cycles but the last few are only counted, so a long silence costs no more.
            const double ticksPerCycle = std::max(1.0, std::ceil(m_escrowMs / m_creditMs));
            const double cycle = ticksPerCycle * m_creditMs;
            const double cycles = std::floor((nowMs - at) / cycle);
            if (cycles > 3 && std::isfinite(cycles)) {
                const double skipped = cycles - 3;
                const auto rounds = static_cast<std::uint64_t>(std::fmod(skipped, static_cast<double>(open)));
                for (std::uint64_t i = 0; i < rounds; ++i) nextOpenChannel();
                // The counter only shows the count modulo 255 (a multiple of 255 leaves it where it was).
                const auto events = static_cast<std::uint64_t>(std::fmod(2 * skipped, 255.0));
                m_log.count(events == 0 ? 255 : events);
                m_audit.inserted += static_cast<std::uint32_t>(std::fmod(skipped, 4294967296.0));
                m_nextCreditMs = at + skipped * cycle;
                continue;
            }
        }
        TicksDue(m_nextCreditMs, m_creditMs, at);
        take(nextOpenChannel(), at);
    }
}

std::optional<std::string> SimulatedBillValidator::insertBill(int type, double nowMs) {
    update(nowMs);
    if (m_escrow != 0) return "a bill waits in escrow at " + std::to_string(address());
    take(type, nowMs);
    return std::nullopt;
}

void SimulatedBillValidator::reportEvent(std::uint8_t code, double nowMs) {
    update(nowMs);
    // Bill pulled backwards, tamper, opto and string fraud: the fraud attempts of the public table.
    if (code == 8 || code == 9 || code == 17 || code == 18) ++m_audit.fraud;
    m_log.add(0, code);
}

std::optional<Answer> SimulatedBillValidator::handle(const Request& request, double nowMs) {
    update(nowMs);
    const auto& d = request.data;
    switch (static_cast<Header>(request.header)) {
        case Header::RequestBillId:
            if (d.size() != 1 || d[0] == 0 || d[0] > kChannels) return Nak();
            return Ack(TextBytes(channelText(d[0])));
        case Header::ModifyBillOperatingMode:
            if (d.size() != 1) return Nak();
            m_mode = d[0] & (kStacker | kEscrow);
            return Ack();
        case Header::RequestBillOperatingMode:
            return Ack({m_mode});
        case Header::RequestVariableSet:
            return Ack({kChannels, 1});  // bill types supported, banks
        case Header::RequestOptionFlags:
            return Ack({kStacker | kEscrow});
        case Header::RequestCountryScalingFactor: {
            if (d.size() != 2) return Nak();
            const CountryScaling* scaling = scalingOf(d);
            if (!scaling) return Ack({0, 0, 0});  // all zeros: a country the validator does not know
            Bytes data = LowFirst(scaling->factor, 2);
            data.push_back(scaling->decimals);
            return Ack(std::move(data));
        }
        case Header::RequestBillPosition:
            if (d.size() != 2) return Nak();
            return Ack(channelsOf(d));
        case Header::RequestCurrencyRevision: {
            // One revision of each known country's table; the general one is that of the first.
            if (d.size() != 0 && d.size() != 2) return Nak();
            const CountryScaling* known =
                d.empty() ? (m_scaling.empty() ? nullptr : &m_scaling.front()) : scalingOf(d);
            return Ack(TextBytes(known ? known->country + "01" : "Unknown"));
        }
        case Header::RequestFirmwareUpgradeCapability:
            return Ack({0});  // firmware in ROM: no upgrade over the bus
        case Header::RouteBill:
            if (d.size() != 1) return Nak();
            if (m_escrow == 0) return Ack({codes::kEscrowEmpty});
            if (d[0] == 1) {
                ++m_audit.accepted;
                m_log.add(m_escrow, 0);
                m_escrow = 0;
            } else if (d[0] == 0) {
                returnEscrow();
            } else if (d[0] == 255) {
                m_escrowUntil = nowMs + m_escrowMs;
            } else {
                return Nak();
            }
            return Ack();
        default:
            return SimulatedCreditAcceptor::handle(request, nowMs);
    }
}

void SimulatedBillValidator::reset(double nowMs) {
    update(nowMs);
    SimulatedCreditAcceptor::reset(nowMs);
    m_escrow = 0;
    m_mode = kStacker | kEscrow;
}

std::string SimulatedBillValidator::status(double nowMs) {
    update(nowMs);
    std::string mode = (m_mode & kStacker) ? "stacker" : "";
    if (m_mode & kEscrow) mode += mode.empty() ? "escrow" : "+escrow";
    return DeviceModel::status(nowMs) + statusText() + ", mode " + (mode.empty() ? "none" : mode) +
           ", escrow " + (m_escrow ? std::to_string(m_escrow) + " " + channelText(m_escrow) : "empty");
}

}  // namespace vbus
