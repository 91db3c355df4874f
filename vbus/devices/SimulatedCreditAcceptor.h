#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vbus/devices/DeviceModel.h"

namespace vbus {

// Codes from the public event tables that the payment devices report.
namespace codes {
constexpr std::uint8_t kCoinInhibited = 2;      // coin acceptor: "inhibited coin"
constexpr std::uint8_t kBillMasterInhibit = 0;  // bill validator: "master inhibit active"
constexpr std::uint8_t kBillReturned = 1;       // "bill returned from escrow"
constexpr std::uint8_t kBillInvalid = 2;        // "invalid bill (validation fail)"
constexpr std::uint8_t kBillInhibited = 4;      // "inhibited bill (on serial)"
constexpr std::uint8_t kEscrowEmpty = 254;      // route bill: "escrow is empty"
}  // namespace codes

// The newest five events of a device and its counter, as 229 and 159 read them. The counter is 0
// after power-up until the first event, then runs 1..255 and wraps to 1; older events are lost.
class EventLog {
public:
    static constexpr std::size_t kKept = 5;
    void add(std::uint8_t a, std::uint8_t b);
    // Events that happened but fell out of the kept five unseen: only counted.
    void count(std::uint64_t n);
    void clear();
    std::uint8_t counter() const { return m_counter; }
    Bytes read() const;
    bool empty() const { return m_events.empty(); }
    std::pair<std::uint8_t, std::uint8_t> newest() const { return m_events.front(); }

private:
    std::uint8_t m_counter = 0;
    std::deque<std::pair<std::uint8_t, std::uint8_t>> m_events;  // newest first
};

// Shared by the coin acceptor and the bill validator: 16 channels, some programmed with an ID,
// an inhibit mask (bit set: channel enabled, low byte channels 1-8), a master inhibit and the
// event log the host reads with bufferHeader.
class SimulatedCreditAcceptor : public DeviceModel {
public:
    static constexpr int kChannels = 16;
    SimulatedCreditAcceptor(std::string kind, std::uint8_t address, Identity identity, unsigned seed,
                            std::uint8_t bufferHeader, std::vector<std::string> programmed,
                            std::size_t idLength, double creditMs, bool startInhibited);
    std::uint8_t eventCounter() const { return m_log.counter(); }
    // Whether a credit on the channel (1..16) would be taken now.
    bool channelOpen(int channel) const;
    bool programmed(int channel) const;
    bool masterEnabled() const { return m_masterEnabled; }
    std::uint16_t inhibitMask() const { return m_inhibit; }
    std::string describe() const override;

    // The length of every ID in the table: 6 for coins, 7 for bills.
    std::size_t idLength() const { return m_channelIds.front().size(); }
    // Gives the channel (1..16) an ID of the table's length, or un-programs it with an empty ID or
    // one of dots; false for a channel or length that does not fit. The ROM checksum follows.
    bool setChannel(int channel, const std::string& id);

    // The auditing counters (226, 225, 194, 193), moved by what really goes through the device.
    struct Audit {
        std::uint32_t inserted = 0, accepted = 0, rejected = 0, fraud = 0;
    };
    const Audit& audit() const { return m_audit; }

protected:
    std::optional<Answer> handle(const Request& request, double nowMs) override;
    void reset(double nowMs) override;
    std::string channelText(int channel) const;
    // The next open channel in turn after the last one the timer took; 0 when none is open.
    int nextOpenChannel();
    int openChannels() const;
    // Of the credits the timer owes, whole rounds of the open channels before the last five are only
    // counted (they would fall out of the log unseen, and leave the turn where it was); returns the
    // credits still to be taken one by one.
    std::uint64_t countWholeRounds(std::uint64_t due, int open);
    std::string statusText() const;
    // A mask of the channels whose ID starts with the two-letter country code, low byte first.
    Bytes channelsOf(std::span<const std::uint8_t> country) const;

    EventLog m_log;
    Audit m_audit;
    double m_creditMs;
    double m_nextCreditMs;

private:
    std::uint8_t m_bufferHeader;
    std::vector<std::string> m_channelIds;  // kChannels, unprogrammed ones all dots
    bool m_startInhibited;
    std::uint16_t m_inhibit;
    bool m_masterEnabled;
    int m_nextChannel = 0;
};

}  // namespace vbus
