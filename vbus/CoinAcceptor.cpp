// The channels, inhibits and event log that coin and bill acceptors share, and the coin acceptor.
#include <algorithm>

#include "vbus/PaymentDevices.h"

namespace vbus {

namespace {

// Walks from the last byte to the first, so the first ends up lowest: 34 12 00 00 in hex gives
// 0x1234.
std::uint32_t LowFirstValue(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

std::string Hex4(std::uint16_t value) {
    static const char* const kDigits = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
    return text;
}

}  // namespace

// The first timed credit falls due one interval after time zero. The id list is brought to exactly
// kChannels entries, so a checked channel number can index it without a further size test; places
// left over get an id of dots, which counts as not programmed.
CreditAcceptor::CreditAcceptor(std::string kind, std::uint8_t address, Identity identity, unsigned seed,
                               std::uint8_t bufferHeader, std::vector<std::string> programmed,
                               std::size_t idLength, double creditMs, bool startInhibited)
    : DeviceModel(std::move(kind), address, std::move(identity), seed),
      m_creditMs(creditMs),
      m_nextCreditMs(creditMs),
      m_bufferHeader(bufferHeader),
      m_channelIds(std::move(programmed)),
      m_startInhibited(startInhibited),
      m_inhibit(startInhibited ? 0 : 0xFFFF),
      m_masterEnabled(!startInhibited) {
    m_channelIds.resize(kChannels, std::string(idLength, '.'));
}

// Channels are numbered from 1. The range test has to come first, because channel - 1 is used as
// an index right after it.
bool CreditAcceptor::programmed(int channel) const {
    return channel >= 1 && channel <= kChannels &&
           m_channelIds[channel - 1].find_first_not_of('.') != std::string::npos;
}

// Bit 0 of the mask belongs to channel 1, so a mask of 0x0005 lets channels 1 and 3 through.
// programmed() also rejects channels out of range before the shift, which would be undefined for
// channel 0.
bool CreditAcceptor::channelOpen(int channel) const {
    return m_masterEnabled && programmed(channel) && (m_inhibit >> (channel - 1) & 1u);
}

int CreditAcceptor::openChannels() const {
    int open = 0;
    for (int channel = 1; channel <= kChannels; ++channel) open += channelOpen(channel);
    return open;
}

// m_nextChannel is a zero-based position kept between calls, so the search resumes after the
// channel last returned: with 1 and 3 open the results run 1, 3, 1, 3. One full round without an
// open channel gives 0, which is no valid channel.
int CreditAcceptor::nextOpenChannel() {
    for (int tries = 0; tries < kChannels; ++tries) {
        const int channel = m_nextChannel + 1;
        m_nextChannel = (m_nextChannel + 1) % kChannels;
        if (channelOpen(channel)) return channel;
    }
    return 0;
}

std::string CreditAcceptor::channelText(int channel) const {
    if (channel >= 1 && channel <= kChannels) return m_channelIds[channel - 1];
    return m_channelIds.back();
}

std::optional<Answer> CreditAcceptor::handle(const Request& request, double) {
    const auto& d = request.data;
    // The buffer header is a constructor argument and so cannot be a case label; it is compared
    // ahead of the switch.
    if (request.header == m_bufferHeader) return Ack(m_log.read());
    switch (request.header) {
        case 231:
            if (d.size() != 2) return Nak();
            // The low byte comes first: data 05 00 opens channels 1 and 3. The answer to header
            // 230 uses the same order.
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

// Restores the inhibit state chosen at construction and empties the log. Channel ids and the
// credit timer are left as they are.
void CreditAcceptor::reset(double) {
    m_log.clear();
    m_inhibit = m_startInhibited ? 0 : 0xFFFF;
    m_masterEnabled = !m_startInhibited;
}

std::string CreditAcceptor::describe() const {
    if (m_log.empty()) return {};
    const auto [a, b] = m_log.newest();
    // A zero first value marks an event that is no credit, and the second value is then its code.
    // Otherwise the first value is the channel.
    if (a == 0) return "event " + std::to_string(m_log.counter()) + ", last code " + std::to_string(b);
    return "event " + std::to_string(m_log.counter()) + ", last " + channelText(a);
}

std::string CreditAcceptor::statusText() const {
    return ", master " + std::string(m_masterEnabled ? "accept" : "inhibit") + ", enabled " +
           Hex4(m_inhibit) + ", counter " + std::to_string(m_log.counter());
}

CoinAcceptor::CoinAcceptor(std::uint8_t address, unsigned seed, double creditMs, bool startInhibited)
    : CreditAcceptor("coin", address, MakeIdentity("Coin Acceptor", "VB-COIN6", 0x0A0001, 1), seed, 229,
                     {"EU005A", "EU010A", "EU020A", "EU050A", "EU100A", "EU200A", "EU001A", "EU002A"}, 6,
                     creditMs, startInhibited) {
    setPollingPriority(2, 20);
}

// The channel must lie in 1 to kChannels, as it indexes the sorter paths unless a path is given;
// both callers make sure of that.
void CoinAcceptor::credit(int channel, std::optional<std::uint8_t> path) {
    m_log.add(static_cast<std::uint8_t>(channel), path.value_or(m_sorterPaths[channel - 1]));
}

// The timer plays a customer who puts in coins of every value the acceptor takes, in turn.
void CoinAcceptor::update(double nowMs) {
    std::uint64_t due = TicksDue(m_nextCreditMs, m_creditMs, nowMs);
    const int open = openChannels();
    if (due == 0 || open == 0) return;
    // Only the last five credits stay in the buffer, and the channels come round again after every
    // open one had its turn: whole rounds before the last five are only counted.
    if (due > EventLog::kKept) {
        // Skipping whole rounds leaves the rotation where it would have been anyway. With 23 due,
        // 5 kept and 4 channels open, 18 / 4 * 4 = 16 are only counted and 7 are played. The
        // division must come before the multiplication.
        const std::uint64_t skipped = (due - EventLog::kKept) / open * open;
        m_log.count(skipped);
        due -= skipped;
    }
    // At least one channel is open here, so nextOpenChannel cannot return 0.
    for (; due > 0; --due) credit(nextOpenChannel(), std::nullopt);
}

// Timed coins that are already due enter the log first, which keeps the events in order of time. A
// coin on a closed channel leaves an event with channel 0 and the inhibited code instead of a
// credit.
void CoinAcceptor::insertCoin(int channel, std::optional<std::uint8_t> path, double nowMs) {
    update(nowMs);
    if (channelOpen(channel))
        credit(channel, path);
    else
        m_log.add(0, codes::kCoinInhibited);
}

void CoinAcceptor::reset(double nowMs) {
    // Catching up before the log is cleared wipes the coins due up to now along with it.
    update(nowMs);
    CreditAcceptor::reset(nowMs);
}

void CoinAcceptor::reportError(std::uint8_t code, double nowMs) {
    update(nowMs);
    m_log.add(0, code);
}

std::optional<Answer> CoinAcceptor::handle(const Request& request, double nowMs) {
    // Runs before the request is looked at, so coins due earlier are judged by the old inhibits
    // and a read of the buffer already includes them.
    update(nowMs);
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
            if (d.size() != 1 || d[0] == 0 || d[0] > kChannels) return Nak();
            return Ack(TextBytes(channelText(d[0])));
        case 210:
            // Channel, then its path (further override paths are not kept).
            if (d.size() < 2 || d.size() > 5 || d[0] == 0 || d[0] > kChannels || d[1] > 8) return Nak();
            m_sorterPaths[d[0] - 1] = d[1];
            return Ack();
        case 209:
            if (d.size() != 1 || d[0] == 0 || d[0] > kChannels) return Nak();
            // One path is stored for each channel, so the three further places of the answer are
            // zero.
            return Ack({m_sorterPaths[d[0] - 1], 0, 0, 0});
        default:
            // The event buffer, inhibits and master switch are handled in the base class, which
            // returns no answer for headers it does not know either.
            return CreditAcceptor::handle(request, nowMs);
    }
}

std::string CoinAcceptor::status(double nowMs) {
    update(nowMs);
    return DeviceModel::status(nowMs) + statusText();
}

}  // namespace vbus
