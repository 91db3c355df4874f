// The control line parser and the payment devices fed arbitrary control lines and request frames at
// moments that only move forward, with the shortest and longest device timings the command line allows. Every
// line gets one answer line, "ok" or "error: ...", every reply is a whole frame (or nothing), and a device's
// event buffer always reads as a counter and five pairs.
#include <memory>

#include "fuzz/FuzzCheck.h"
#include "vbus/Bus.h"
#include "vbus/Control.h"

// The times the command line lets through: 1 ms to 1 hour, 0 where an option means "never". A period
// far below a millisecond next to a clock of 10^10 ms has no representable next tick.
constexpr double kMinMs = 1, kMaxMs = 3'600'000;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    vbus::DeviceSettings settings;
    settings.hopperCoinMs = input.ConsumeFloatingPointInRange(kMinMs, kMaxMs);
    settings.coinCreditMs = input.ConsumeBool() ? 0 : input.ConsumeFloatingPointInRange(kMinMs, kMaxMs);
    settings.billCreditMs = input.ConsumeBool() ? 0 : input.ConsumeFloatingPointInRange(kMinMs, kMaxMs);
    settings.escrowMs = input.ConsumeBool() ? 0 : input.ConsumeFloatingPointInRange(kMinMs, kMaxMs);
    vbus::Bus bus(1);
    auto& coins = bus.add(vbus::MakeDevice("coin", 10, 1, settings, input.ConsumeBool() ? "inhibited" : ""));
    auto& bills = bus.add(vbus::MakeDevice("bill", 40, 1, settings));
    bus.add(
        vbus::MakeDevice("hopper", 3, 1, settings, input.PickValueInArray({"zeros", "serial", "simple"})));
    bus.add(vbus::MakeDevice("memory", 2, 1, settings));
    const std::uint8_t addresses[] = {10, 40, 3, 2, 99};
    double now = 0;
    while (input.remaining_bytes() > 0) {
        now += input.ConsumeBool() ? input.ConsumeFloatingPointInRange(0.0, 100.0)
                                   : input.ConsumeFloatingPointInRange(0.0, 1e10);
        if (input.ConsumeBool()) {
            std::string line = input.ConsumeRandomLengthString(256);
            // Lines that read often, so that the devices are reached and not only the parser.
            if (input.ConsumeBool()) {
                static const char* const kVerbs[] = {"coin ",  "coin-error ", "bill ",  "bill-error ",
                                                     "stock ", "fault ",      "reset ", "status "};
                line = std::string(input.PickValueInArray(kVerbs)) +
                       std::to_string(input.PickValueInArray(addresses)) + " " +
                       std::to_string(input.ConsumeIntegralInRange(-1, 70000)) + line.substr(0, 4);
            }
            const std::string answer = vbus::RunControlLine(bus, line, now);
            FUZZ_CHECK(answer == "ok" || answer.rfind("ok ", 0) == 0 || answer.rfind("error: ", 0) == 0);
            FUZZ_CHECK(answer.find('\n') == std::string::npos);
            FUZZ_CHECK(answer.size() < 512);
        } else {
            const std::uint8_t address = input.PickValueInArray(addresses);
            const auto header = input.ConsumeIntegral<std::uint8_t>();
            const auto body = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 12));
            const vbus::Bytes frame = vbus::BuildFrame(address, 1, header, body);
            for (const auto& device : bus.devices()) {
                const vbus::Bytes reply = device->reply(frame, now);
                if (reply.size() > 1) FUZZ_CHECK(vbus::ParseRequest(reply).has_value());
            }
        }
    }
    // Wherever an address change took them, the buffers read whole.
    for (auto [device, header] : {std::pair<vbus::DeviceModel*, std::uint8_t>{&coins, 229}, {&bills, 159}}) {
        const vbus::Bytes reply = device->reply(vbus::BuildFrame(device->address(), 1, header), now);
        FUZZ_CHECK(reply.size() == 16);
    }
    return 0;
}
