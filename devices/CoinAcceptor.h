#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "devices/Device.h"
#include "devices/EventBook.h"
#include "devices/MonetaryId.h"

namespace devices {

constexpr std::uint8_t kCoinChannels = 16;

// One channel of the coin table as `info` shows it.
struct CoinChannel {
    std::uint8_t channel = 0;
    Reply<MonetaryId> id;
    std::optional<bool> enabled;       // from the inhibit mask, when it was read
    std::optional<std::uint8_t> path;  // 209, when it answers
};

// A coin acceptor: coin table, inhibits, sorter paths and credits.
class CoinAcceptor : public Device {
public:
    CoinAcceptor(cctalk::Link& link, std::uint8_t address) : Device(link, address) {}

    // 184 for one channel (1..16). A clean answer is also remembered for the events of `poll`.
    Reply<MonetaryId> coinId(std::uint8_t channel);
    // 184 for channels 1..16 (sixteen transactions).
    std::array<Reply<MonetaryId>, kCoinChannels> readCoinTable();
    // 209 for one channel: the sorter path its coins take (the first data byte).
    Reply<std::uint8_t> sorterPath(std::uint8_t channel);
    // The whole table: 184 and 209 per channel and the inhibit mask (33 transactions).
    std::vector<CoinChannel> readChannels();

    // 229 through the acceptor's own event book; coin events carry the ID when it is known.
    PollResult poll();
    EventBook& book() { return m_book; }

    // The IDs remembered so far, by channel 1..16 (index 0 unused).
    const std::array<std::optional<MonetaryId>, kCoinChannels + 1>& knownIds() const { return m_ids; }

private:
    EventBook m_book{EventSource::Coins};
    std::array<std::optional<MonetaryId>, kCoinChannels + 1> m_ids;
};

}  // namespace devices
