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

}  // namespace vbus
