#include "devices/BillValidator.h"

#include <algorithm>

namespace devices {

namespace {
constexpr std::uint8_t kModeStacker = 0x01;
constexpr std::uint8_t kModeEscrow = 0x02;
constexpr std::uint8_t kEscrowEmpty = 254;
constexpr std::uint8_t kFailedToRoute = 255;
}  // namespace

std::string RouteErrorName(std::uint8_t code) {
    if (code == kEscrowEmpty) return "escrow empty";
    if (code == kFailedToRoute) return "failed to route";
    return "error " + std::to_string(code);
}

Reply<MonetaryId> BillValidator::billId(std::uint8_t type) {
    const std::uint8_t data[] = {type};
    const auto reply = ask(cctalk::Header::RequestBillId, data);
    Reply<MonetaryId> result{reply.outcome, {}};
    if (!reply.ok()) return result;
    result.value = ParseBillId(std::string(reply.value.begin(), reply.value.end()));
    price(result.value);
    if (type >= 1 && type <= kBillTypes) m_ids[type] = result.value;
    return result;
}

Reply<std::vector<BillType>> BillValidator::readBillTypes() {
    Reply<std::vector<BillType>> result{Outcome::Ok, {}};
    for (std::uint8_t type = 1; type <= kBillTypes; ++type) {
        const auto id = billId(type);
        // A NAK is how a validator says it has no more types.
        if (id.outcome == Outcome::Refused) break;
        if (!id.ok()) {
            result.outcome = id.outcome;
            break;
        }
        if (!id.value.programmed) break;
        result.value.push_back({type, id.value});
    }
    std::vector<std::string> asked;
    for (const BillType& type : result.value) {
        const std::string& country = type.id.country;
        if (std::find(asked.begin(), asked.end(), country) != asked.end()) continue;
        asked.push_back(country);
        const bool known = std::any_of(m_scalings.begin(), m_scalings.end(),
                                       [&](const auto& s) { return s.first == country; });
        if (!known) scaling(country);
    }
    for (BillType& type : result.value) price(type.id);
    return result;
}

Reply<Scaling> BillValidator::scaling(const std::string& country) {
    if (country.size() != 2) return {Outcome::Malformed, {}};
    const std::uint8_t data[] = {static_cast<std::uint8_t>(country[0]),
                                 static_cast<std::uint8_t>(country[1])};
    const auto reply = ask(cctalk::Header::RequestCountryScalingFactor, data);
    Reply<Scaling> result{reply.outcome, {}};
    if (!reply.ok()) return result;
    if (reply.value.size() < 3) {
        result.outcome = Outcome::Malformed;
        return result;
    }
    result.value.factor = static_cast<std::uint16_t>(reply.value[0] | reply.value[1] << 8);
    result.value.decimals = reply.value[2];
    const auto it =
        std::find_if(m_scalings.begin(), m_scalings.end(), [&](const auto& s) { return s.first == country; });
    if (it == m_scalings.end())
        m_scalings.emplace_back(country, result.value);
    else
        it->second = result.value;
    for (auto& id : m_ids)
        if (id) price(*id);
    return result;
}

void BillValidator::price(MonetaryId& id) const {
    const auto it = std::find_if(m_scalings.begin(), m_scalings.end(),
                                 [&](const auto& s) { return s.first == id.country; });
    id.amount = it == m_scalings.end() ? std::nullopt : BillAmount(id.text, it->second);
}

Reply<OperatingMode> BillValidator::operatingMode() {
    const auto reply = ask(cctalk::Header::RequestBillOperatingMode);
    Reply<OperatingMode> result{reply.outcome, {}};
    if (!reply.ok()) return result;
    if (reply.value.empty()) {
        result.outcome = Outcome::Malformed;
        return result;
    }
    result.value.stacker = reply.value[0] & kModeStacker;
    result.value.escrow = reply.value[0] & kModeEscrow;
    return result;
}

Outcome BillValidator::setOperatingMode(OperatingMode mode) {
    const std::uint8_t data[] = {
        static_cast<std::uint8_t>((mode.stacker ? kModeStacker : 0) | (mode.escrow ? kModeEscrow : 0))};
    return OutcomeOf(exchange(cctalk::Header::ModifyBillOperatingMode, data));
}

PollResult BillValidator::poll() {
    PollResult result = m_book.poll(*this, cctalk::Header::ReadBufferedBillEvents);
    for (auto* events : {&result.events, &result.buffered})
        for (DeviceEvent& event : *events)
            if ((event.kind == EventKind::Bill || event.kind == EventKind::Escrow) &&
                event.channel <= kBillTypes)
                event.id = m_ids[event.channel];
    return result;
}

RouteResult BillValidator::route(RouteAction action) {
    const std::uint8_t data[] = {static_cast<std::uint8_t>(action)};
    const auto reply = ask(cctalk::Header::RouteBill, data);
    RouteResult result;
    result.outcome = reply.outcome;
    if (reply.ok() && !reply.value.empty()) {
        result.errorCode = reply.value[0];
        result.error = RouteErrorName(reply.value[0]);
    }
    return result;
}

}  // namespace devices
