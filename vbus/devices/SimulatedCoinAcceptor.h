#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "vbus/devices/SimulatedCreditAcceptor.h"

namespace vbus {

// A coin acceptor of eight coins with a sorter and a PIN; coins come on a timer or through the
// control socket.
class SimulatedCoinAcceptor : public SimulatedCreditAcceptor {
public:
    SimulatedCoinAcceptor(std::uint8_t address, unsigned seed, double creditMs, bool startInhibited = false);
    // A coin of the channel drops in: credited when open, else rejected as an inhibited coin.
    void insertCoin(int channel, std::optional<std::uint8_t> path, double nowMs);
    void reportError(std::uint8_t code, double nowMs);
    // A coin put in while a channel is being taught (the control socket's "teach ADDR"); false
    // when no teach is running.
    bool teachCoin(double nowMs);

    // The sorter path (1..8, 0: the default path) of the channel (1..16); false when out of range.
    bool setSorterPath(int channel, std::uint8_t path);
    // The path (1..8) of coins whose channel has none of its own; false when out of range.
    bool setDefaultPath(std::uint8_t path);

    // Teaching takes this many sample coins; without them, it ends on its own after kTeachMs.
    static constexpr int kTeachCoins = 3;
    static constexpr double kTeachMs = 3000;
    std::string status(double nowMs) override;

protected:
    std::optional<Answer> handle(const Request& request, double nowMs) override;
    void reset(double nowMs) override;

private:
    void update(double nowMs);
    void credit(int channel, std::optional<std::uint8_t> path);
    // Coins turned away as inhibited: counted as rejected, the last five in the event log.
    void rejectInhibited(std::uint64_t coins);
    // Whether the accept limit (135) has been reached, so the acceptor turns every coin away.
    bool selfInhibited() const { return m_acceptLimit != 0 && m_acceptedSinceLimit >= m_acceptLimit; }

    void updateTeach(double nowMs);

    std::uint8_t m_sorterOverride = 0;
    std::uint8_t m_defaultPath = 1;
    // The accept limit: how many coins are taken after it was set (0: no limit), and how many were.
    std::uint8_t m_acceptLimit = 0;
    int m_acceptedSinceLimit = 0;
    // Teach mode: the channel being taught (0: none), coins seen and the status 201 reports.
    int m_teachChannel = 0;
    int m_teachCoins = 0;
    std::uint8_t m_teachStatus = 0;
    double m_teachUntilMs = 0;
    std::array<std::uint8_t, kChannels> m_sorterPaths{};  // 0: the default path
};

}  // namespace vbus
