#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "vbus/devices/DeviceModel.h"

namespace vbus {

// Test hopper (163) flags, first and second byte, as in the public table.
namespace hopperflags {
constexpr std::uint8_t kPayoutTimeout = 0x02;   // byte 1 bit 1: ran out of coins during a payout
constexpr std::uint8_t kPowerUp = 0x40;         // byte 1 bit 6: power-up seen, until first read
constexpr std::uint8_t kPayoutDisabled = 0x80;  // byte 1 bit 7: not enabled with 164
}  // namespace hopperflags

// A coin hopper that pays out one coin every coinMs once enabled and told how many, in one of
// three payout forms, until its stock runs out.
class SimulatedHopper : public DeviceModel {
public:
    enum class Form { Zeros, Serial, Simple };
    SimulatedHopper(std::uint8_t address, unsigned seed, double coinMs, Form form = Form::Zeros);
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
    // The dispense key was asked for (160): a hopper without dispense encryption then takes any
    // eight security bytes with 167.
    bool m_keyAsked = false;
    Bytes m_variables{10, 20, 30, 40};  // 247/165: current limit, motor stop, payout timeout, max current
};

}  // namespace vbus
