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

    void updateTeach(double nowMs);

    std::uint8_t m_sorterOverride = 0;
    std::uint8_t m_defaultPath = 1;
    // Teach mode: the channel being taught (0: none), coins seen and the status 201 reports.
    int m_teachChannel = 0;
    int m_teachCoins = 0;
    std::uint8_t m_teachStatus = 0;
    double m_teachUntilMs = 0;
    std::array<std::uint8_t, kChannels> m_sorterPaths{};  // 0: the default path
};

}  // namespace vbus
