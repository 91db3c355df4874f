// teach: a coin acceptor's channel learns a new coin from the samples put in; the count so far as
// it grows, and at the end the channel's ID. Ctrl+C or the timeout aborts the teach on the device.
#include <CLI/CLI.hpp>
#include <algorithm>

#include "cli/CliScan.h"
#include "cli/DeviceCommon.h"
#include "cli/DeviceText.h"
#include "cli/ServiceCommands.h"
#include "devices/TeachJob.h"

namespace cli {

using devices::Outcome;
using devices::TeachJob;

int RunTeach(cctalk::Link& link, const TeachOptions& options, DeviceIo& io) {
    if (io.stop()) return 130;
    devices::Device device(link, options.address);
    TeachJob job(device, options.channel, options.orientation);
    const double endMs = io.nowMs() + options.timeoutS * 1000.0;
    bool interrupted = false;
    int shownTaught = -1;
    while (!job.done()) {
        if (job.phase() == TeachJob::Phase::Status && !interrupted) {
            // Waits in short steps, so Ctrl+C is seen at once.
            const double next = io.nowMs() + options.intervalMs;
            while (io.nowMs() < next && !io.stop()) io.waitMs(std::min(50.0, next - io.nowMs()));
            if (io.stop() || io.nowMs() >= endMs) {
                interrupted = io.stop();
                job.stop();
            }
        } else if (job.phase() == TeachJob::Phase::Status) {
            io.waitMs(options.intervalMs);  // the reads after an abort keep their pace
        }
        const TeachJob::Phase ran = job.step();
        if (ran == TeachJob::Phase::Status && job.failure() == Outcome::Ok && job.taught() != shownTaught &&
            job.status() == TeachJob::Status::Teaching) {
            shownTaught = job.taught();
            if (options.json)
                io.out << "{\"kind\":\"teach\",\"taught\":" << job.taught() << ",\"status\":\"teaching\"}\n";
            else
                io.out << "taught " << job.taught() << '\n';
            io.out.flush();
        }
    }
    const char* kind = devices::TeachStatusName(job.status());
    if (options.json) {
        io.out << "{\"kind\":\"" << kind << "\",\"channel\":" << int(options.channel)
               << ",\"id\":" << (job.id() ? JsonString(*job.id()) : "null") << "}\n";
    } else {
        io.out << kind << ": channel " << int(options.channel) << " is "
               << (job.id() ? Printable(*job.id()) : std::string("unknown (184 not answered)")) << " after "
               << job.taught() << (job.taught() == 1 ? " coin\n" : " coins\n");
    }
    if (job.failure() != Outcome::Ok) {
        io.err << "cctalk: "
               << (job.failure() == Outcome::NoReply
                       ? NoReplyLine(options.address)
                       : std::string("teach (202/201): ") + devices::OutcomeText(job.failure()))
               << '\n';
        return 1;
    }
    if (interrupted) return 130;
    if (job.status() != TeachJob::Status::Done) {
        io.err << "cctalk: the teach ended " << kind
               << (job.status() == TeachJob::Status::Aborted && !interrupted ? " (timeout)" : "") << '\n';
        return 1;
    }
    return 0;
}

void AddTeach(CLI::App& app, CliContext& context) {
    CLI::App* command = AddCommand(
        app, context, "teach",
        {"cctalk [--port PORT] teach ADDRESS CHANNEL [--orientation 1..4] [--timeout S] [--format "
         "text|jsonl]"},
        "teach puts a coin acceptor's channel (1..16) into teach mode (202), then reads the teach status\n"
        "(201) until the device says done, error or aborted, printing the coins taught so far; Ctrl+C\n"
        "(exit 130) or --timeout (default 60 s, exit 1) aborts the teach (201 with 1). At the end the\n"
        "channel's ID (184).\n");
    auto args = AddDeviceArgs(*command, " CHANNEL", true);
    struct Words {
        std::optional<int> orientation;
        std::optional<double> timeout;
    };
    auto words = std::make_shared<Words>();
    command->add_option("--orientation", words->orientation, "1..4, for devices that need it");
    command->add_option("--timeout", words->timeout, "seconds before the teach is aborted");
    command->callback([&context, args, words] {
        auto options = std::make_shared<TeachOptions>();
        if (!ReadAddress(context, "teach", args->words, options->address)) return;
        if (args->words.size() != 2) return context.fail("teach takes ADDRESS CHANNEL");
        long long channel = 0;
        if (!ParseNumber(args->words[1], 16, channel) || channel < 1)
            return context.fail("CHANNEL takes 1..16, not '" + args->words[1] + "'");
        options->channel = static_cast<std::uint8_t>(channel);
        if (!ReadFormat(context, args->format, true, options->json)) return;
        if (words->orientation) {
            if (*words->orientation < 1 || *words->orientation > 4)
                return context.fail("--orientation takes 1..4, not '" + std::to_string(*words->orientation) +
                                    "'");
            options->orientation = static_cast<std::uint8_t>(*words->orientation);
        }
        if (words->timeout) {
            if (!(*words->timeout > 0)) return context.fail("--timeout takes seconds above 0");
            options->timeoutS = *words->timeout;
        }
        RunOnDevice(context,
                    [options](cctalk::Link& link, DeviceIo& io) { return RunTeach(link, *options, io); });
    });
}

}  // namespace cli
