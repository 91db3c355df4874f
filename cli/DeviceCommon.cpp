#include "cli/DeviceCommon.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <iostream>

#include "cctalk/TextEscape.h"
#include "cli/EncryptionCommand.h"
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

namespace {

const char* KindName(devices::DeviceCategory kind) {
    switch (kind) {
        case devices::DeviceCategory::CoinAcceptor:
            return "Coin Acceptor";
        case devices::DeviceCategory::BillValidator:
            return "Bill Validator";
        case devices::DeviceCategory::Hopper:
            return "Payout";
        case devices::DeviceCategory::Other:
            break;
    }
    return "device";
}

std::string WithArticle(const std::string& name) {
    const bool vowel = !name.empty() && std::string("AEIOUaeiou").find(name[0]) != std::string::npos;
    return (vowel ? "an " : "a ") + name;
}

// The verb that works on a kind, as a line to paste.
std::string VerbFor(devices::DeviceCategory kind, int address) {
    const std::string a = std::to_string(address);
    switch (kind) {
        case devices::DeviceCategory::CoinAcceptor:
            return "cctalk credits " + a;
        case devices::DeviceCategory::BillValidator:
            return "cctalk bills " + a;
        case devices::DeviceCategory::Hopper:
            return "cctalk payout " + a + " N";
        case devices::DeviceCategory::Other:
            break;
    }
    return "cctalk info " + a;
}

}  // namespace

std::optional<int> CheckKind(devices::Device& device, std::initializer_list<devices::DeviceCategory> wanted,
                             DeviceIo& io) {
    const int address = device.address();
    const auto category = device.category();
    if (category.outcome == devices::Outcome::NoReply) {
        io.err << "cctalk: no reply from address " << address << '\n';
        return 1;
    }
    if (!category.ok()) {
        io.err << "cctalk: address " << address
               << ": read category (245): " << devices::OutcomeText(category.outcome) << '\n';
        return 1;
    }
    const devices::DeviceCategory kind = devices::CategoryOf(category.value);
    for (const devices::DeviceCategory w : wanted)
        if (w == kind) return std::nullopt;
    std::string names;
    for (const devices::DeviceCategory w : wanted)
        names += (names.empty() ? "" : " or ") + std::string(KindName(w));
    const std::string there = cctalk::Printable(category.value);
    io.err << "cctalk: address " << address << " is "
           << WithArticle(there.empty() ? "device of no category" : there) << ", not " << WithArticle(names)
           << ": try `" << VerbFor(kind, address) << "`\n";
    return 1;
}

namespace {

void RunWithIo(CliContext& context, bool oneDevice, std::function<int(cctalk::Link&, DeviceIo&)> body) {
    context.run = [&context, oneDevice, body = std::move(body)] {
        return WithLink(context, [&context, oneDevice, &body](cctalk::Link& link) {
            DeviceIo io =
                RealIo(link, context.out, context.err, [&context] { return context.stopRequested(); });
            io.terminal = &context.out == &std::cout && isatty(STDOUT_FILENO);
            if (!oneDevice) return body(link, io);
            if (const auto stop = CheckEncryption(context, link, io.err)) return *stop;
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

}  // namespace

void RunOnDevice(CliContext& context, std::function<int(cctalk::Link&, DeviceIo&)> body) {
    RunWithIo(context, true, std::move(body));
}

void RunOnBus(CliContext& context, std::function<int(cctalk::Link&, DeviceIo&)> body) {
    RunWithIo(context, false, std::move(body));
}

}  // namespace cli
