#include "cli/DeviceCommon.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <iostream>

#include "devices/ServiceJobs.h"
#include "serial/Sio.h"

namespace cli {

DeviceIo RealIo(cctalk::Link& link, std::ostream& out, std::ostream& err, std::function<bool()> stop) {
    const auto start = std::chrono::steady_clock::now();
    DeviceIo io{out, err, std::move(stop), {}, {}};
    io.nowMs = [start] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    io.waitMs = [&link, now = io.nowMs](double ms) {
        const double end = now() + ms;
        for (double left = ms; left > 0; left = end - now()) {
            link.sio.SioWaitRx(link.comPort, static_cast<int>(std::ceil(left)));
            // Between transactions nobody should speak; what strays in would only wake the wait.
            while (link.sio.SioGetc(link.comPort) >= 0) {
            }
        }
    };
    return io;
}

std::shared_ptr<DeviceArgs> AddDeviceArgs(CLI::App& command, const std::string& more, bool running) {
    auto args = std::make_shared<DeviceArgs>();
    command.add_option("ADDRESS" + more, args->words, "the device's address, 1..255" + more);
    command.add_option("--format", args->format,
                       running ? "text or jsonl (a JSON record a line)" : "text or json");
    return args;
}

bool ReadAddress(CliContext& context, const std::string& name, const std::vector<std::string>& words,
                 std::uint8_t& address) {
    if (words.empty()) {
        context.fail(name + ": missing ADDRESS");
        return false;
    }
    if (!ParseByte(words[0], address) || address == 0) {
        context.fail("ADDRESS must be 1..255, not '" + words[0] + "'");
        return false;
    }
    context.deviceAddress = address;
    return true;
}

void RunOnDevice(CliContext& context, std::function<int(cctalk::Link&, DeviceIo&)> body) {
    context.run = [&context, body = std::move(body)] {
        return WithLink(context, [&context, &body](cctalk::Link& link) {
            DeviceIo io =
                RealIo(link, context.out, context.err, [&context] { return context.stopRequested(); });
            io.terminal = &context.out == &std::cout && isatty(STDOUT_FILENO);
            if (context.pinCode) {
                devices::Device device(link, context.deviceAddress);
                const devices::Outcome outcome = devices::EnterPin(device, *context.pinCode);
                if (outcome != devices::Outcome::Ok) {
                    io.err << "cctalk: enter PIN (218) at address " << int(context.deviceAddress) << ": "
                           << devices::OutcomeText(outcome) << '\n';
                    return 1;
                }
            }
            return body(link, io);
        });
    };
}

}  // namespace cli
