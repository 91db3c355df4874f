#include "devices/CoinAcceptor.h"

#include "devices/ServiceJobs.h"

namespace devices {

Reply<MonetaryId> CoinAcceptor::coinId(std::uint8_t channel) {
    const std::uint8_t data[] = {channel};
    const auto reply = ask(cctalk::Header::RequestCoinId, data);
    Reply<MonetaryId> result{reply.outcome, {}};
    if (!reply.ok()) return result;
    result.value = ParseCoinId(std::string(reply.value.begin(), reply.value.end()));
    if (channel >= 1 && channel <= kCoinChannels) m_ids[channel] = result.value;
    return result;
}

std::array<Reply<MonetaryId>, kCoinChannels> CoinAcceptor::readCoinTable() {
    std::array<Reply<MonetaryId>, kCoinChannels> table;
    for (std::uint8_t channel = 1; channel <= kCoinChannels; ++channel) table[channel - 1] = coinId(channel);
    return table;
}

Reply<std::uint8_t> CoinAcceptor::sorterPath(std::uint8_t channel) {
    return SorterPath(*this, channel);
}

std::vector<CoinChannel> CoinAcceptor::readChannels() {
    const auto mask = inhibits();
    std::vector<CoinChannel> channels;
    // Many acceptors have no sorter: once one channel's path goes unanswered the rest would only
    // wait out fifteen more reply timeouts.
    bool askPaths = true;
    for (std::uint8_t channel = 1; channel <= kCoinChannels; ++channel) {
        CoinChannel c;
        c.channel = channel;
        c.id = coinId(channel);
        if (mask.ok()) c.enabled = (mask.value >> (channel - 1)) & 1;
        if (askPaths) {
            const auto path = sorterPath(channel);
            if (path.ok()) c.path = path.value;
            askPaths = path.outcome != Outcome::NoReply;
        }
        channels.push_back(std::move(c));
    }
    return channels;
}

PollResult CoinAcceptor::poll() {
    PollResult result = m_book.poll(*this, cctalk::Header::ReadBufferedCredit);
    for (auto* events : {&result.events, &result.buffered})
        for (DeviceEvent& event : *events)
            if (event.kind == EventKind::Coin && event.channel <= kCoinChannels)
                event.id = m_ids[event.channel];
    return result;
}

}  // namespace devices
