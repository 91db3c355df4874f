// The coin acceptor: coins on a timer or through the control socket, routed by the sorter.
#include "vbus/devices/SimulatedCoinAcceptor.h"

#include <algorithm>

#include "cctalk/Header.h"

namespace vbus {

using cctalk::Header;
using cctalk::Is;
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

void SimulatedCoinAcceptor::credit(int channel, std::optional<std::uint8_t> path) {
    m_log.add(static_cast<std::uint8_t>(channel), path.value_or(m_sorterPaths[channel - 1]));
}

// The timer plays a customer who puts in coins of every value the acceptor takes, in turn.
void SimulatedCoinAcceptor::update(double nowMs) {
    std::uint64_t due = TicksDue(m_nextCreditMs, m_creditMs, nowMs);
    const int open = openChannels();
    if (due == 0 || open == 0) return;
    // Only the last five credits stay in the buffer, and the channels come round again after every
    // open one had its turn: whole rounds before the last five are only counted.
    if (due > EventLog::kKept) {
        const std::uint64_t skipped = (due - EventLog::kKept) / open * open;
        m_log.count(skipped);
        due -= skipped;
    }
    for (; due > 0; --due) credit(nextOpenChannel(), std::nullopt);
}

void SimulatedCoinAcceptor::insertCoin(int channel, std::optional<std::uint8_t> path, double nowMs) {
    update(nowMs);
    if (channelOpen(channel))
        credit(channel, path);
    else
        m_log.add(0, codes::kCoinInhibited);
}

void SimulatedCoinAcceptor::reset(double nowMs) {
    update(nowMs);
    SimulatedCreditAcceptor::reset(nowMs);
}

void SimulatedCoinAcceptor::reportError(std::uint8_t code, double nowMs) {
    update(nowMs);
    m_log.add(0, code);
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
        case Header::EnterPinNumber:
            if (d.size() != 4) return Nak();
            return LowFirstValue(d) == m_pin ? Ack() : Nak();
        case Header::EnterNewPinNumber:
            if (d.size() != 4) return Nak();
            m_pin = LowFirstValue(d);
            return Ack();
        case Header::RequestCoinId:
            if (d.size() != 1 || d[0] == 0 || d[0] > kChannels) return Nak();
            return Ack(TextBytes(channelText(d[0])));
        case Header::ModifySorterPaths:
            // Channel, then its path (further override paths are not kept).
            if (d.size() < 2 || d.size() > 5 || d[0] == 0 || d[0] > kChannels || d[1] > 8) return Nak();
            m_sorterPaths[d[0] - 1] = d[1];
            return Ack();
        case Header::RequestSorterPaths:
            if (d.size() != 1 || d[0] == 0 || d[0] > kChannels) return Nak();
            return Ack({m_sorterPaths[d[0] - 1], 0, 0, 0});
        default:
            return SimulatedCreditAcceptor::handle(request, nowMs);
    }
}

std::string SimulatedCoinAcceptor::status(double nowMs) {
    update(nowMs);
    return DeviceModel::status(nowMs) + statusText();
}

}  // namespace vbus
