#include "devices/Totals.h"

#include <algorithm>

namespace devices {

bool Totals::add(const DeviceEvent& event) {
    if (event.kind != EventKind::Coin && event.kind != EventKind::Bill) return false;
    const bool known = event.id && event.id->programmed;
    const std::string key = known ? event.id->text
                                  : std::string(event.kind == EventKind::Coin ? "channel " : "type ") +
                                        std::to_string(event.channel);
    auto it = std::find_if(m_perId.begin(), m_perId.end(), [&](const PerId& p) { return p.id == key; });
    if (it == m_perId.end()) {
        PerId entry;
        entry.id = key;
        if (known) {
            entry.country = event.id->country;
            entry.currency = event.id->amount ? event.id->amount->currency
                                              : CurrencyOf(entry.country).value_or(entry.country);
            entry.value = event.id->value;
            entry.amount = event.id->amount;
        }
        m_perId.push_back(entry);
        it = m_perId.end() - 1;
    }
    ++it->count;
    ++m_credits;
    return true;
}

std::vector<Totals::PerCurrency> Totals::perCurrency() const {
    std::vector<PerCurrency> totals;
    for (const PerId& entry : m_perId) {
        auto it = std::find_if(totals.begin(), totals.end(),
                               [&](const PerCurrency& t) { return t.currency == entry.currency; });
        if (it == totals.end()) {
            totals.push_back({entry.currency, 0, 0, 0, std::nullopt, 0});
            it = totals.end() - 1;
        }
        it->count += entry.count;
        if (entry.value)
            it->value += *entry.value * entry.count;
        else
            it->unvalued += entry.count;
        const auto all = entry.amount ? Times(*entry.amount, entry.count) : std::nullopt;
        const auto sum = all && it->amount ? Add(*it->amount, *all) : all;
        // A sum too large for an amount counts as unknown rather than wrapping.
        if (sum)
            it->amount = sum;
        else
            it->unpriced += entry.count;
    }
    return totals;
}

}  // namespace devices
