#include "vbus/Control.h"

#include "vbus/devices/SimulatedBillValidator.h"
#include "vbus/devices/SimulatedCoinAcceptor.h"
#include "vbus/devices/SimulatedHopper.h"

namespace vbus {

namespace {

std::string WrongKind(const DeviceModel& device, const char* wanted) {
    return "error: the device at " + std::to_string(device.address()) + " is a " + device.kind() +
           ", not a " + wanted;
}

}  // namespace

std::string RunControl(Bus& bus, const ControlCommand& c, double nowMs) {
    DeviceModel* device = bus.deviceAt(c.address);
    if (!device) return "error: no device at " + std::to_string(c.address);
    using Verb = ControlCommand::Verb;
    const auto code = static_cast<std::uint8_t>(c.value);
    switch (c.verb) {
        case Verb::Coin:
        case Verb::CoinError: {
            auto* coins = dynamic_cast<SimulatedCoinAcceptor*>(device);
            if (!coins) return WrongKind(*device, "coin acceptor");
            if (c.verb == Verb::Coin)
                coins->insertCoin(c.value, c.path, nowMs);
            else
                coins->reportError(code, nowMs);
            return "ok";
        }
        case Verb::Bill:
        case Verb::BillError: {
            auto* bills = dynamic_cast<SimulatedBillValidator*>(device);
            if (!bills) return WrongKind(*device, "bill validator");
            if (c.verb == Verb::BillError) {
                bills->reportEvent(code, nowMs);
                return "ok";
            }
            if (auto error = bills->insertBill(c.value, nowMs)) return "error: " + *error;
            return "ok";
        }
        case Verb::Stock: {
            auto* hopper = dynamic_cast<SimulatedHopper*>(device);
            if (!hopper) return WrongKind(*device, "hopper");
            hopper->setStock(c.value, nowMs);
            return "ok";
        }
        case Verb::Fault:
            device->setFaultCode(code);
            return "ok";
        case Verb::Reset:
            device->powerUp(nowMs);
            return "ok";
        case Verb::Status:
            return "ok " + device->status(nowMs);
        case Verb::ResetBaud:
            device->resetBaud();
            return "ok";
        case Verb::Teach: {
            auto* coins = dynamic_cast<SimulatedCoinAcceptor*>(device);
            if (!coins) return WrongKind(*device, "coin acceptor");
            return coins->teachCoin(nowMs)
                       ? "ok"
                       : "error: the coin acceptor at " + std::to_string(c.address) + " is not teaching";
        }
    }
    return "error: unknown command";
}

std::string RunControlLine(Bus& bus, std::string_view line, double nowMs) {
    std::string error;
    const auto command = ParseControlLine(line, error);
    if (!command) return "error: " + error;
    return RunControl(bus, *command, nowMs);
}

}  // namespace vbus
