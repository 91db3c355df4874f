#pragma once

#include <optional>
#include <string>
#include <vector>

#include "devices/EventBook.h"

namespace devices {

// Credits counted per coin or bill (by its ID, or by channel when the ID is unknown) and per
// currency, in the order they first arrived.
class Totals {
public:
    struct PerId {
        std::string id;                // the ID text, or "channel N" / "type N"
        std::string country;           // the ID's country code; empty when the ID is unknown
        std::string currency;          // what the country pays in ("EUR"), else its code; empty unknown
        std::optional<double> value;   // each one's value code; nullopt when the ID gives none
        std::optional<Amount> amount;  // each one's worth; nullopt when it is not known
        int count = 0;
    };
    struct PerCurrency {
        std::string currency;
        int count = 0;
        double value = 0;              // the sum of the known value codes
        int unvalued = 0;              // credits of this currency whose value is unknown
        std::optional<Amount> amount;  // the sum of the known amounts; nullopt when none is known
        int unpriced = 0;              // credits of this currency whose amount is unknown
    };

    // Counts a coin or a stacked bill; other events are ignored. True when it counted.
    bool add(const DeviceEvent& event);

    const std::vector<PerId>& perId() const { return m_perId; }
    std::vector<PerCurrency> perCurrency() const;
    int credits() const { return m_credits; }

private:
    std::vector<PerId> m_perId;
    int m_credits = 0;
};

}  // namespace devices
