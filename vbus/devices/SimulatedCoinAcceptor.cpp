// The coin acceptor: coins on a timer or through the control socket, routed by the sorter.
#include "vbus/devices/SimulatedCoinAcceptor.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "cctalk/Header.h"

namespace vbus {

using cctalk::Header;
using cctalk::ToByte;

SimulatedCoinAcceptor::SimulatedCoinAcceptor(std::uint8_t address, unsigned seed, double creditMs,
                                             bool startInhibited)
    : SimulatedCreditAcceptor(
          "coin", address, MakeIdentity("Coin Acceptor", "VB-COIN6", 0x0A0001, 1), seed,
          ToByte(Header::ReadBufferedCredit),
          {"EU005A", "EU010A", "EU020A", "EU050A", "EU100A", "EU200A", "EU001A", "EU002A"}, 6, creditMs,
          startInhibited) {
    setPollingPriority(2, 20);
}

namespace {

// Teach status codes of header 201.
constexpr std::uint8_t kTeachAborted = 252, kTeachBusy = 254, kTeachDone = 255;

// From the public coin error table: the codes that mean the coin went back out, and those that
// mean someone tried to cheat the acceptor (coin going backwards, coin on a string, light attack).
bool Rejected(std::uint8_t code) {
    static constexpr std::uint8_t kRejecting[] = {1,  2,  3,  8,  9,  10, 11, 12, 13, 14,
                                                  15, 22, 24, 25, 30, 32, 33, 37, 38};
    return std::find(std::begin(kRejecting), std::end(kRejecting), code) != std::end(kRejecting) ||
           (code >= 128 && code <= 159);
}
bool Fraud(std::uint8_t code) {
    return code == 17 || code == 20 || code == 40;
}

}  // namespace

void SimulatedCoinAcceptor::credit(int channel, std::optional<std::uint8_t> path) {
    ++m_audit.inserted;
    ++m_audit.accepted;
    if (m_acceptLimit != 0) ++m_acceptedSinceLimit;
    m_log.add(static_cast<std::uint8_t>(channel), path.value_or(m_sorterPaths[channel - 1]));
}

// The timer plays a customer who puts in coins of every value the acceptor takes, in turn.
void SimulatedCoinAcceptor::update(double nowMs) {
    std::uint64_t due = TicksDue(m_nextCreditMs, m_creditMs, nowMs);
    const int open = openChannels();
    if (due == 0 || open == 0) return;
    if (m_acceptLimit != 0) {
        // At most 255 coins before the limit turns the rest away, so each can be taken one by one.
        for (; due > 0 && !selfInhibited(); --due) credit(nextOpenChannel(), std::nullopt);
        rejectInhibited(due);
        return;
    }
    // Only the last five credits stay in the buffer, and the channels come round again after every
    // open one had its turn: whole rounds before the last five are only counted.
    for (due = countWholeRounds(due, open); due > 0; --due) credit(nextOpenChannel(), std::nullopt);
}

void SimulatedCoinAcceptor::insertCoin(int channel, std::optional<std::uint8_t> path, double nowMs) {
    update(nowMs);
    if (channelOpen(channel) && !selfInhibited())
        credit(channel, path);
    else
        rejectInhibited(1);
}

void SimulatedCoinAcceptor::rejectInhibited(std::uint64_t coins) {
    m_audit.inserted += static_cast<std::uint32_t>(coins);
    m_audit.rejected += static_cast<std::uint32_t>(coins);
    const std::uint64_t kept = std::min<std::uint64_t>(coins, EventLog::kKept);
    m_log.count(coins - kept);
    for (std::uint64_t i = 0; i < kept; ++i) m_log.add(0, codes::kCoinInhibited);
}

bool SimulatedCoinAcceptor::setSorterPath(int channel, std::uint8_t path) {
    if (channel < 1 || channel > kChannels || path > 8) return false;
    m_sorterPaths[channel - 1] = path;
    return true;
}

bool SimulatedCoinAcceptor::setDefaultPath(std::uint8_t path) {
    if (path < 1 || path > 8) return false;
    m_defaultPath = path;
    return true;
}

void SimulatedCoinAcceptor::reset(double nowMs) {
    update(nowMs);
    m_teachChannel = m_teachCoins = 0;
    m_teachStatus = 0;
    m_acceptLimit = 0;
    m_acceptedSinceLimit = 0;
    SimulatedCreditAcceptor::reset(nowMs);
}

void SimulatedCoinAcceptor::reportError(std::uint8_t code, double nowMs) {
    update(nowMs);
    if (Rejected(code) || Fraud(code)) ++m_audit.inserted;
    if (Rejected(code)) ++m_audit.rejected;
    if (Fraud(code)) ++m_audit.fraud;
    m_log.add(0, code);
}

void SimulatedCoinAcceptor::updateTeach(double nowMs) {
    if (m_teachStatus != kTeachBusy) return;
    // Left alone, the operator feeds the samples in the time teaching allows.
    if (nowMs >= m_teachUntilMs) m_teachCoins = kTeachCoins;
    if (m_teachCoins < kTeachCoins) return;
    char id[8];
    std::snprintf(id, sizeof id, "TC%02dA", m_teachChannel);
    setChannel(m_teachChannel, std::string(id) + std::string(idLength() - 5, 'A'));
    m_teachStatus = kTeachDone;
}

bool SimulatedCoinAcceptor::teachCoin(double nowMs) {
    updateTeach(nowMs);
    if (m_teachStatus != kTeachBusy) return false;
    ++m_teachCoins;
    updateTeach(nowMs);
    return true;
}

std::optional<Answer> SimulatedCoinAcceptor::handle(const Request& request, double nowMs) {
    update(nowMs);
    const auto& d = request.data;
    switch (static_cast<Header>(request.header)) {
        case Header::RequestStatus:
            return Ack({0});
        case Header::TestSolenoids:
            if (d.size() != 1) return Nak();
            return Ack();
        case Header::ReadOptoStates:
            return Ack({0});
        case Header::ModifySorterOverrideStatus:
            if (d.size() != 1) return Nak();
            m_sorterOverride = d[0];
            return Ack();
        case Header::RequestSorterOverrideStatus:
            return Ack({m_sorterOverride});
        case Header::RequestCoinId:
            if (d.size() != 1 || d[0] == 0 || d[0] > kChannels) return Nak();
            return Ack(TextBytes(channelText(d[0])));
        case Header::ModifySorterPaths:
            // Channel, then its path (further override paths are not kept).
            if (d.size() < 2 || d.size() > 5 || !setSorterPath(d[0], d[1])) return Nak();
            return Ack();
        case Header::RequestSorterPaths:
            if (d.size() != 1 || d[0] == 0 || d[0] > kChannels) return Nak();
            return Ack({m_sorterPaths[d[0] - 1], 0, 0, 0});
        case Header::ModifyDefaultSorterPath:
            if (d.size() != 1 || !setDefaultPath(d[0])) return Nak();
            return Ack();
        case Header::RequestDefaultSorterPath:
            return Ack({m_defaultPath});
        case Header::RequestCoinPosition: {
            // Credit codes are coin positions here, so the mask has the one bit of that position.
            if (d.size() != 1) return Nak();
            const int position = d[0];
            const auto mask = position >= 1 && position <= kChannels ? 1u << (position - 1) : 0u;
            return Ack(LowFirst(mask, 2));
        }
        case Header::RequestOptionFlags:
            return Ack({0});  // bit 0 clear: credit codes in coin position format
        case Header::TeachModeControl:
            if (d.empty() || d.size() > 2 || d[0] == 0 || d[0] > kChannels) return Nak();
            m_teachChannel = d[0];
            m_teachCoins = 0;
            m_teachStatus = kTeachBusy;
            m_teachUntilMs = nowMs + kTeachMs;
            return Ack();
        case Header::RequestTeachStatus:
            if (d.size() > 1 || (d.size() == 1 && d[0] > 1)) return Nak();
            updateTeach(nowMs);
            if (d.size() == 1 && d[0] == 1 && m_teachStatus == kTeachBusy) m_teachStatus = kTeachAborted;
            return Ack({static_cast<std::uint8_t>(std::min(m_teachCoins, 255)), m_teachStatus});
        case Header::ModifyCoinId:
            // A whole new ID: an empty one would un-program the channel, which 185 never does.
            if (d.size() != 1 + idLength() || !setChannel(d[0], std::string(d.begin() + 1, d.end())))
                return Nak();
            return Ack();
        case Header::SetAcceptLimit:
            if (d.size() != 1) return Nak();
            m_acceptLimit = d[0];
            m_acceptedSinceLimit = 0;
            return Ack();
        default:
            return SimulatedCreditAcceptor::handle(request, nowMs);
    }
}

std::string SimulatedCoinAcceptor::status(double nowMs) {
    update(nowMs);
    std::string limit;
    if (m_acceptLimit != 0)
        limit =
            ", accept limit " + std::to_string(m_acceptedSinceLimit) + "/" + std::to_string(m_acceptLimit);
    return DeviceModel::status(nowMs) + statusText() + limit;
}

}  // namespace vbus
