#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vbus/devices/SimulatedCreditAcceptor.h"

namespace vbus {

// How a country's bill value codes turn into money (156): the value times factor, with that many
// decimal places. country is the two letters the bill IDs start with ("EU").
struct CountryScaling {
    std::string country;
    std::uint16_t factor;
    std::uint8_t decimals;
};

// A bill validator with an escrow: an accepted bill waits there until the host routes it or the
// escrow time runs out.
class SimulatedBillValidator : public SimulatedCreditAcceptor {
public:
    SimulatedBillValidator(std::uint8_t address, unsigned seed, double creditMs, double escrowMs = 30000);
    // A bill of the type goes in; the error when the validator cannot take one now.
    std::optional<std::string> insertBill(int type, double nowMs);
    void reportEvent(std::uint8_t code, double nowMs);
    std::uint8_t escrowType() const { return m_escrow; }
    // The countries the validator knows, in the order the general currency revision (145) names
    // the first; 156 answers zeros for any other. The ROM checksum follows.
    void setScaling(std::vector<CountryScaling> scaling);
    std::string status(double nowMs) override;

protected:
    std::optional<Answer> handle(const Request& request, double nowMs) override;
    void reset(double nowMs) override;

private:
    static constexpr std::uint8_t kStacker = 1, kEscrow = 2;
    void update(double nowMs);
    void take(int type, double atMs);
    void returnEscrow();
    const CountryScaling* scalingOf(std::span<const std::uint8_t> country) const;

    double m_escrowMs;
    std::uint8_t m_mode = kStacker | kEscrow;
    std::uint8_t m_escrow = 0;  // type held, 0: none
    double m_escrowUntil = 0;
    std::vector<CountryScaling> m_scaling{{"EU", 100, 2}};
};

}  // namespace vbus
