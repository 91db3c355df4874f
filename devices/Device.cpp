#include "devices/Device.h"

#include <algorithm>
#include <cctype>

#include "cctalk/CommandSupport.h"
#include "devices/DeviceNames.h"

namespace devices {

using cctalk::Header;

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The length of one unit of 249 in milliseconds; units beyond hours do not fit a poll interval.
std::optional<int> UnitMs(std::uint8_t units) {
    switch (units) {
        case 1:
            return 1;
        case 2:
            return 10;
        case 3:
            return 1000;
        case 4:
            return 60 * 1000;
        case 5:
            return 60 * 60 * 1000;
        default:
            return std::nullopt;
    }
}

}  // namespace

const char* OutcomeText(Outcome outcome) {
    switch (outcome) {
        case Outcome::Ok:
            return "ok";
        case Outcome::Refused:
            return "refused (NAK)";
        case Outcome::Busy:
            return "busy";
        case Outcome::NoReply:
            return "no reply";
        case Outcome::LineFault:
            return "no echo";
        case Outcome::BadChecksum:
            return "checksum error";
        case Outcome::WrongSource:
            return "wrong source";
        case Outcome::Malformed:
            return "malformed reply";
    }
    return "malformed reply";
}

Outcome OutcomeOf(const cctalk::TCcFrame& reply) {
    const std::uint16_t s = reply.Status;
    if (s & cctalk::lsNoEcho) return Outcome::LineFault;
    if (s & cctalk::lsTimeout) return Outcome::NoReply;
    if (s & cctalk::lsChecksum) return Outcome::BadChecksum;
    if (s & cctalk::lsNack) return Outcome::Refused;
    if (s & cctalk::lsBusy) return Outcome::Busy;
    if (!(s & cctalk::lsAck)) return Outcome::Malformed;  // a header that is no reply
    if (s & cctalk::lsBadAddress) return Outcome::WrongSource;
    return Outcome::Ok;
}

DeviceCategory CategoryOf(const std::string& text) {
    const std::string lower = Lower(text);
    if (lower.find("coin acceptor") != std::string::npos) return DeviceCategory::CoinAcceptor;
    if (lower.find("bill validator") != std::string::npos) return DeviceCategory::BillValidator;
    if (lower.find("payout") != std::string::npos || lower.find("hopper") != std::string::npos)
        return DeviceCategory::Hopper;
    return DeviceCategory::Other;
}

cctalk::TCcFrame Device::exchange(Header header, std::span<const std::uint8_t> data) {
    return cctalk::detail::Exchange(m_link, m_address, cctalk::ToByte(header), data);
}

Reply<std::vector<std::uint8_t>> Device::ask(Header header, std::span<const std::uint8_t> data) {
    const cctalk::TCcFrame reply = exchange(header, data);
    Reply<std::vector<std::uint8_t>> result;
    result.outcome = OutcomeOf(reply);
    if (result.ok()) result.value.assign(reply.Bytes.begin() + 4, reply.Bytes.begin() + reply.Count);
    return result;
}

cctalk::DeviceIdentity Device::identity() {
    cctalk::DeviceIdentity d;
    d.address = m_address;
    d.checksum = m_link.checksum;
    cctalk::ReadIdentity(d, [this](std::uint8_t header) -> std::optional<std::vector<std::uint8_t>> {
        auto reply = ask(static_cast<Header>(header));
        if (!reply.ok()) return std::nullopt;
        return std::move(reply.value);
    });
    return d;
}

Reply<std::string> Device::category() {
    const auto reply = ask(Header::RequestEquipmentCategoryId);
    return {reply.outcome, std::string(reply.value.begin(), reply.value.end())};
}

Reply<SelfCheck> Device::selfCheck() {
    const auto reply = ask(Header::PerformSelfCheck);
    Reply<SelfCheck> result{reply.outcome, {}};
    if (!reply.ok()) return result;
    if (reply.value.empty()) {
        result.outcome = Outcome::Malformed;
        return result;
    }
    result.value.code = reply.value[0];
    if (reply.value.size() >= 2) result.value.extra = reply.value[1];
    result.value.name = FaultName(result.value.code);
    return result;
}

Reply<PollingPriority> Device::pollingPriority() {
    const auto reply = ask(Header::RequestPollingPriority);
    Reply<PollingPriority> result{reply.outcome, {}};
    if (!reply.ok()) return result;
    if (reply.value.size() < 2) {
        result.outcome = Outcome::Malformed;
        return result;
    }
    result.value.units = reply.value[0];
    result.value.value = reply.value[1];
    if (const auto unit = UnitMs(result.value.units); unit && result.value.value != 0)
        result.value.intervalMs = *unit * result.value.value;
    return result;
}

Reply<std::uint16_t> Device::inhibits() {
    const auto reply = ask(Header::RequestInhibitStatus);
    Reply<std::uint16_t> result{reply.outcome, 0};
    if (!reply.ok()) return result;
    // One byte covers channels 1..8 on a device that has no more.
    if (reply.value.empty()) {
        result.outcome = Outcome::Malformed;
        return result;
    }
    result.value =
        static_cast<std::uint16_t>(reply.value[0] | (reply.value.size() > 1 ? reply.value[1] << 8 : 0));
    return result;
}

Outcome Device::setInhibits(std::uint16_t enabledMask) {
    const std::uint8_t data[] = {static_cast<std::uint8_t>(enabledMask & 0xFF),
                                 static_cast<std::uint8_t>(enabledMask >> 8)};
    return OutcomeOf(exchange(Header::ModifyInhibitStatus, data));
}

Reply<bool> Device::masterAccept() {
    const auto reply = ask(Header::RequestMasterInhibitStatus);
    Reply<bool> result{reply.outcome, false};
    if (!reply.ok()) return result;
    if (reply.value.empty()) {
        result.outcome = Outcome::Malformed;
        return result;
    }
    result.value = (reply.value[0] & 1) != 0;
    return result;
}

Outcome Device::setMasterAccept(bool accept) {
    const std::uint8_t data[] = {static_cast<std::uint8_t>(accept ? 1 : 0)};
    return OutcomeOf(exchange(Header::ModifyMasterInhibitStatus, data));
}

}  // namespace devices
