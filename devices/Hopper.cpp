#include "devices/Hopper.h"

#include "devices/DeviceNames.h"

namespace devices {

namespace {
constexpr std::uint8_t kEnableCode = 165;

// The reply data when it holds at least `size` bytes; Malformed otherwise.
Reply<std::vector<std::uint8_t>> AtLeast(Reply<std::vector<std::uint8_t>> reply, std::size_t size) {
    if (reply.ok() && reply.value.size() < size) reply.outcome = Outcome::Malformed;
    return reply;
}

std::uint32_t ThreeBytes(const std::vector<std::uint8_t>& b) {
    return b[0] | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16);
}
}  // namespace

const char* DispenseFormName(DispenseForm form) {
    switch (form) {
        case DispenseForm::Zeros:
            return "zeros";
        case DispenseForm::Serial:
            return "serial";
        case DispenseForm::Simple:
            return "simple";
    }
    return "zeros";
}

Outcome Hopper::enable(bool on) {
    const std::uint8_t data[] = {static_cast<std::uint8_t>(on ? kEnableCode : 0)};
    return OutcomeOf(exchange(cctalk::Header::EnableHopper, data));
}

Reply<std::uint32_t> Hopper::serialNumber() {
    const auto reply = AtLeast(ask(cctalk::Header::RequestSerialNumber), 3);
    Reply<std::uint32_t> result{reply.outcome, 0};
    if (result.ok()) result.value = ThreeBytes(reply.value);
    return result;
}

Outcome Hopper::dispense(std::uint8_t count, DispenseForm form, std::optional<std::uint32_t> serial) {
    std::vector<std::uint8_t> data;
    switch (form) {
        case DispenseForm::Zeros:
            data.assign(8, 0);
            break;
        case DispenseForm::Serial:
            if (!serial) {
                const auto read = serialNumber();
                if (!read.ok()) return read.outcome;
                serial = read.value;
            }
            data = {static_cast<std::uint8_t>(*serial & 0xFF),
                    static_cast<std::uint8_t>((*serial >> 8) & 0xFF),
                    static_cast<std::uint8_t>((*serial >> 16) & 0xFF)};
            break;
        case DispenseForm::Simple:
            break;
    }
    data.push_back(count);
    return OutcomeOf(exchange(cctalk::Header::DispenseHopperCoins, data));
}

Reply<HopperStatus> Hopper::status() {
    const auto reply = AtLeast(ask(cctalk::Header::RequestHopperStatus), 4);
    Reply<HopperStatus> result{reply.outcome, {}};
    if (result.ok()) result.value = {reply.value[0], reply.value[1], reply.value[2], reply.value[3]};
    return result;
}

Reply<std::uint32_t> Hopper::dispenseCount() {
    const auto reply = AtLeast(ask(cctalk::Header::RequestHopperDispenseCount), 3);
    Reply<std::uint32_t> result{reply.outcome, 0};
    if (result.ok()) result.value = ThreeBytes(reply.value);
    return result;
}

Reply<std::uint8_t> Hopper::emergencyStop() {
    const auto reply = AtLeast(ask(cctalk::Header::EmergencyStop), 1);
    Reply<std::uint8_t> result{reply.outcome, 0};
    if (result.ok()) result.value = reply.value[0];
    return result;
}

Reply<HopperFlags> Hopper::testHopper() {
    const auto reply = AtLeast(ask(cctalk::Header::TestHopper), 1);
    Reply<HopperFlags> result{reply.outcome, {}};
    if (!result.ok()) return result;
    result.value.registers = reply.value;
    result.value.names = HopperFlagNames(reply.value);
    return result;
}

Reply<MonetaryId> Hopper::coin() {
    const auto reply = ask(cctalk::Header::RequestHopperCoin);
    Reply<MonetaryId> result{reply.outcome, {}};
    if (result.ok()) result.value = ParseCoinId(std::string(reply.value.begin(), reply.value.end()));
    return result;
}

}  // namespace devices
