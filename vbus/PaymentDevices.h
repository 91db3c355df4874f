#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vbus/DeviceModel.h"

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

// Test hopper (163) flags, first and second byte, as in the public table.
namespace hopperflags {
constexpr std::uint8_t kPayoutTimeout = 0x02;   // byte 1 bit 1: ran out of coins during a payout
constexpr std::uint8_t kPowerUp = 0x40;         // byte 1 bit 6: power-up seen, until first read
constexpr std::uint8_t kPayoutDisabled = 0x80;  // byte 1 bit 7: not enabled with 164
}  // namespace hopperflags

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

// A coin hopper that pays out one coin every coinMs once enabled and told how many, in one of
// three payout forms, until its stock runs out.
class Hopper : public DeviceModel {
public:
    enum class Form { Zeros, Serial, Simple };
    Hopper(std::uint8_t address, unsigned seed, double coinMs, Form form = Form::Zeros);
    int stock() const { return m_stock; }
    void setStock(int coins, double nowMs);
    std::string describe() const override;
    std::string status(double nowMs) override;

protected:
    std::optional<Answer> handle(const Request& request, double nowMs) override;
    void reset(double nowMs) override;

private:
    void update(double nowMs);
    bool dispenseRequestHolds(std::span<const std::uint8_t> data, std::uint8_t& count) const;

    double m_coinMs;
    Form m_form;
    bool m_enabled = false;
    std::uint8_t m_events = 0;
    int m_remaining = 0, m_paid = 0, m_unpaid = 0;
    double m_nextCoinMs = 0;
    std::uint32_t m_dispensed = 0;
    int m_stock = 500;
    bool m_powerUp = true, m_ranEmpty = false;
};

// Shared by the coin acceptor and the bill validator: 16 channels, some programmed with an ID,
// an inhibit mask (bit set: channel enabled, low byte channels 1-8), a master inhibit and the
// event log the host reads with bufferHeader.
class CreditAcceptor : public DeviceModel {
public:
    static constexpr int kChannels = 16;
    CreditAcceptor(std::string kind, std::uint8_t address, Identity identity, unsigned seed,
                   std::uint8_t bufferHeader, std::vector<std::string> programmed, std::size_t idLength,
                   double creditMs, bool startInhibited);
    std::uint8_t eventCounter() const { return m_log.counter(); }
    // Whether a credit on the channel (1..16) would be taken now.
    bool channelOpen(int channel) const;
    bool programmed(int channel) const;
    bool masterEnabled() const { return m_masterEnabled; }
    std::uint16_t inhibitMask() const { return m_inhibit; }
    std::string describe() const override;

protected:
    std::optional<Answer> handle(const Request& request, double nowMs) override;
    void reset(double nowMs) override;
    std::string channelText(int channel) const;
    // The next open channel in turn after the last one the timer took; 0 when none is open.
    int nextOpenChannel();
    int openChannels() const;
    std::string statusText() const;

    EventLog m_log;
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

class CoinAcceptor : public CreditAcceptor {
public:
    CoinAcceptor(std::uint8_t address, unsigned seed, double creditMs, bool startInhibited = false);
    // A coin of the channel drops in: credited when open, else rejected as an inhibited coin.
    void insertCoin(int channel, std::optional<std::uint8_t> path, double nowMs);
    void reportError(std::uint8_t code, double nowMs);
    std::string status(double nowMs) override;

protected:
    std::optional<Answer> handle(const Request& request, double nowMs) override;
    void reset(double nowMs) override;

private:
    void update(double nowMs);
    void credit(int channel, std::optional<std::uint8_t> path);

    std::uint8_t m_sorterOverride = 0;
    std::uint32_t m_pin = 0;
    std::array<std::uint8_t, kChannels> m_sorterPaths{};  // 0: the default path
};

// A bill validator with an escrow: an accepted bill waits there until the host routes it or the
// escrow time runs out.
class BillAcceptor : public CreditAcceptor {
public:
    BillAcceptor(std::uint8_t address, unsigned seed, double creditMs, double escrowMs = 30000);
    // A bill of the type goes in; the error when the validator cannot take one now.
    std::optional<std::string> insertBill(int type, double nowMs);
    void reportEvent(std::uint8_t code, double nowMs);
    std::uint8_t escrowType() const { return m_escrow; }
    std::string status(double nowMs) override;

protected:
    std::optional<Answer> handle(const Request& request, double nowMs) override;
    void reset(double nowMs) override;

private:
    static constexpr std::uint8_t kStacker = 1, kEscrow = 2;
    void update(double nowMs);
    void take(int type, double atMs);
    void returnEscrow();

    double m_escrowMs;
    std::uint8_t m_mode = kStacker | kEscrow;
    std::uint8_t m_escrow = 0;  // type held, 0: none
    double m_escrowUntil = 0;
};

}  // namespace vbus
