// The virtual bus's line engine with the default devices (and at times its own master) fed random
// host bytes at random times, with random faults and device timings, tiny and huge ones included.
// The queue for the host stays bounded, bytes come out in time order and never early, and every
// host byte is echoed in order unless a fault or a full queue says otherwise.
#include <cmath>
#include <memory>

#include "fuzz/FuzzCheck.h"
#include "vbus/Bus.h"
#include "vbus/LineEngine.h"
#include "vbus/MasterDriver.h"

namespace {

// A time option as a user might give it, from the sensible to the absurd.
double TimeFrom(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange(0, 5)) {
        case 0:
            return 0;
        case 1:
            return 1e-300;
        case 2:
            return input.ConsumeFloatingPointInRange(1e-6, 1.0);
        case 3:
            return input.ConsumeFloatingPointInRange(1.0, 10000.0);
        case 4:
            return input.ConsumeFloatingPointInRange(0.0, 1e12);
        default:
            return input.ConsumeFloatingPoint<double>();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    vbus::LineSettings settings;
    settings.paced = input.ConsumeBool();
    settings.baud = input.PickValueInArray({110, 300, 1200, 9600, 19200, 115200});
    vbus::DeviceSettings devices;
    devices.hopperCoinMs = TimeFrom(input);
    devices.coinCreditMs = TimeFrom(input);
    devices.billCreditMs = TimeFrom(input);
    devices.keyIntervalMs = TimeFrom(input);
    devices.keyHoldMs = TimeFrom(input);
    if (input.ConsumeBool())
        devices.keyScript = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(1, 8));

    const unsigned seed = input.ConsumeIntegral<unsigned>();
    vbus::Bus bus(seed);
    vbus::AddDefaultDevices(bus, seed, devices);
    vbus::Faults& faults = bus.faults();
    faults.noEcho = input.ConsumeProbability<float>() < 0.1f;
    if (input.ConsumeProbability<float>() < 0.1f) faults.corruptEchoAt = input.ConsumeIntegralInRange(0, 259);
    faults.badChecksumEvery = input.ConsumeIntegralInRange(0, 3);
    if (input.ConsumeBool()) faults.silent.insert(input.ConsumeIntegral<std::uint8_t>());
    if (input.ConsumeBool()) faults.brokenHeaders.insert(input.ConsumeIntegral<std::uint8_t>());
    if (input.ConsumeBool())
        faults.headerFaults.push_back({input.ConsumeIntegral<std::uint8_t>(),
                                       input.ConsumeIntegral<std::uint8_t>(),
                                       input.ConsumeBool() ? std::uint8_t{5} : std::uint8_t{6}});

    vbus::LineEngine engine(bus, settings);
    std::unique_ptr<vbus::MasterDriver> master;
    if (input.ConsumeProbability<float>() < 0.3f) {
        const double interval = input.ConsumeFloatingPointInRange(0.001, 1000.0);
        master = std::make_unique<vbus::MasterDriver>(engine, input.ConsumeIntegral<std::uint8_t>(), interval,
                                                      nullptr);
        engine.setUnansweredFrameHandler(
            [&](const vbus::Bytes& f, double endMs) { master->hostFrame(f, endMs); });
    }

    vbus::Bytes hostBytes, out;
    double now = 0;
    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange(0, 4)) {
            case 0: {  // noise
                const auto bytes = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(1, 300));
                engine.hostBytes(bytes, now);
                hostBytes.insert(hostBytes.end(), bytes.begin(), bytes.end());
                break;
            }
            case 1: {  // a good frame to one of the devices, so they get to answer
                const auto& all = vbus::DefaultDevices();
                const std::uint8_t address =
                    input.ConsumeBool()
                        ? all[input.ConsumeIntegralInRange<std::size_t>(0, all.size() - 1)].second
                        : input.ConsumeIntegral<std::uint8_t>();
                const std::uint8_t header = input.ConsumeIntegral<std::uint8_t>();
                const auto payload = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 16));
                const vbus::Bytes frame = vbus::BuildFrame(address, 1, header, payload);
                engine.hostBytes(frame, now);
                hostBytes.insert(hostBytes.end(), frame.begin(), frame.end());
                break;
            }
            case 2:  // time passes, a little or very much
                now += input.ConsumeBool() ? input.ConsumeFloatingPointInRange(0.0, 100.0)
                                           : input.ConsumeFloatingPointInRange(0.0, 1e10);
                break;
            case 3: {
                const vbus::Bytes due = engine.takeDue(now);
                out.insert(out.end(), due.begin(), due.end());
                FUZZ_CHECK(!(engine.nextDueMs() <= now));
                break;
            }
            default:
                if (master) master->tick(now);
                break;
        }
        FUZZ_CHECK(engine.queuedBytes() <= vbus::LineEngine::kMaxQueued);
    }
    const vbus::Bytes rest = engine.takeDue(vbus::LineEngine::kNever);
    out.insert(out.end(), rest.begin(), rest.end());
    FUZZ_CHECK(engine.queuedBytes() == 0);

    if (!faults.noEcho && faults.corruptEchoAt < 0 && engine.droppedBytes() == 0) {
        // The echo is in the output, in order, between whatever the devices said.
        std::size_t matched = 0;
        for (std::size_t i = 0; i < out.size() && matched < hostBytes.size(); ++i)
            if (out[i] == hostBytes[matched]) ++matched;
        FUZZ_CHECK(matched == hostBytes.size());
    }
    return 0;
}
