// The channels, inhibits and event log that coin acceptors and bill validators share.
#include "vbus/devices/SimulatedCreditAcceptor.h"

#include <algorithm>

#include "cctalk/Header.h"

namespace vbus {

using cctalk::Header;

namespace {

std::string Hex4(std::uint16_t value) {
    static const char* const kDigits = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
    return text;
}

}  // namespace

void EventLog::add(std::uint8_t a, std::uint8_t b) {
    m_counter = NextEventCounter(m_counter);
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

SimulatedCreditAcceptor::SimulatedCreditAcceptor(std::string kind, std::uint8_t address, Identity identity,
                                                 unsigned seed, std::uint8_t bufferHeader,
                                                 std::vector<std::string> programmed, std::size_t idLength,
                                                 double creditMs, bool startInhibited)
    : DeviceModel(std::move(kind), address, std::move(identity), seed),
      m_creditMs(creditMs),
      m_nextCreditMs(creditMs),
      m_bufferHeader(bufferHeader),
      m_channelIds(std::move(programmed)),
      m_startInhibited(startInhibited),
      m_inhibit(startInhibited ? 0 : 0xFFFF),
      m_masterEnabled(!startInhibited) {
    m_channelIds.resize(kChannels, std::string(idLength, '.'));
    declareStorage(DataStorage{});
}

bool SimulatedCreditAcceptor::programmed(int channel) const {
    return channel >= 1 && channel <= kChannels &&
           m_channelIds[channel - 1].find_first_not_of('.') != std::string::npos;
}

bool SimulatedCreditAcceptor::channelOpen(int channel) const {
    return m_masterEnabled && programmed(channel) && (m_inhibit >> (channel - 1) & 1u);
}

int SimulatedCreditAcceptor::openChannels() const {
    int open = 0;
    for (int channel = 1; channel <= kChannels; ++channel) open += channelOpen(channel);
    return open;
}

std::uint64_t SimulatedCreditAcceptor::countWholeRounds(std::uint64_t due, int open) {
    if (due <= EventLog::kKept) return due;
    const std::uint64_t skipped = (due - EventLog::kKept) / open * open;
    m_log.count(skipped);
    m_audit.inserted += static_cast<std::uint32_t>(skipped);
    m_audit.accepted += static_cast<std::uint32_t>(skipped);
    return due - skipped;
}

int SimulatedCreditAcceptor::nextOpenChannel() {
    for (int tries = 0; tries < kChannels; ++tries) {
        const int channel = m_nextChannel + 1;
        m_nextChannel = (m_nextChannel + 1) % kChannels;
        if (channelOpen(channel)) return channel;
    }
    return 0;
}

bool SimulatedCreditAcceptor::setChannel(int channel, const std::string& id) {
    if (channel < 1 || channel > kChannels || (!id.empty() && id.size() != idLength())) return false;
    m_channelIds[channel - 1] = id.empty() ? std::string(idLength(), '.') : id;
    dataChanged();
    return true;
}

Bytes SimulatedCreditAcceptor::channelsOf(std::span<const std::uint8_t> country) const {
    std::uint16_t mask = 0;
    for (int c = 0; c < kChannels; ++c)
        if (country.size() == 2 && programmed(c + 1) && m_channelIds[c][0] == country[0] &&
            m_channelIds[c][1] == country[1])
            mask |= static_cast<std::uint16_t>(1u << c);
    return LowFirst(mask, 2);
}

std::string SimulatedCreditAcceptor::channelText(int channel) const {
    if (channel >= 1 && channel <= kChannels) return m_channelIds[channel - 1];
    return m_channelIds.back();
}

std::optional<Answer> SimulatedCreditAcceptor::handle(const Request& request, double) {
    const auto& d = request.data;
    if (request.header == m_bufferHeader) return Ack(m_log.read());
    switch (static_cast<Header>(request.header)) {
        case Header::ModifyInhibitStatus:
            if (d.size() != 2) return Nak();
            m_inhibit = static_cast<std::uint16_t>(d[0] | d[1] << 8);
            return Ack();
        case Header::RequestInhibitStatus:
            return Ack({static_cast<std::uint8_t>(m_inhibit), static_cast<std::uint8_t>(m_inhibit >> 8)});
        case Header::ModifyMasterInhibitStatus:
            if (d.size() != 1) return Nak();
            m_masterEnabled = d[0] & 1;
            return Ack();
        case Header::RequestMasterInhibitStatus:
            return Ack({static_cast<std::uint8_t>(m_masterEnabled ? 1 : 0)});
        case Header::RequestInsertionCounter:
            return Ack(LowFirst(m_audit.inserted, 3));
        case Header::RequestAcceptCounter:
            return Ack(LowFirst(m_audit.accepted, 3));
        case Header::RequestRejectCounter:
            return Ack(LowFirst(m_audit.rejected, 3));
        case Header::RequestFraudCounter:
            return Ack(LowFirst(m_audit.fraud, 3));
        default:
            return std::nullopt;
    }
}

void SimulatedCreditAcceptor::reset(double) {
    m_log.clear();
    m_inhibit = m_startInhibited ? 0 : 0xFFFF;
    m_masterEnabled = !m_startInhibited;
}

std::string SimulatedCreditAcceptor::describe() const {
    if (m_log.empty()) return {};
    const auto [a, b] = m_log.newest();
    if (a == 0) return "event " + std::to_string(m_log.counter()) + ", last code " + std::to_string(b);
    return "event " + std::to_string(m_log.counter()) + ", last " + channelText(a);
}

std::string SimulatedCreditAcceptor::statusText() const {
    return ", master " + std::string(m_masterEnabled ? "accept" : "inhibit") + ", enabled " +
           Hex4(m_inhibit) + ", counter " + std::to_string(m_log.counter());
}

}  // namespace vbus
