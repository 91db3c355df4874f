// payout: N coins from a hopper, with progress, the emergency stop on Ctrl+C or timeout, and the
// hopper disabled at the end.
#include <CLI/CLI.hpp>
#include <algorithm>

#include "cli/Commands.h"
#include "cli/DeviceCommon.h"
#include "cli/DeviceText.h"
#include "devices/PayoutJob.h"

namespace cli {

namespace {

using devices::PayoutJob;

std::string ProgressText(const PayoutJob::Report& r) {
    return "paid " + std::to_string(r.paid) + "  unpaid " + std::to_string(r.unpaid) + "  remaining " +
           std::to_string(r.remaining);
}

}  // namespace

int RunPayout(cctalk::Link& link, const PayoutOptions& options, DeviceIo& io) {
    devices::Hopper hopper(link, options.address);
    if (io.stop()) return 130;
    if (const auto wrong = CheckKind(hopper, {devices::DeviceCategory::Hopper}, io)) return *wrong;
    PayoutJob job(hopper, static_cast<std::uint8_t>(options.count), options.form);
    const double startMs = io.nowMs();
    const double timeoutMs = startMs + options.timeoutS * 1000.0;
    bool stopping = false;
    bool stopSent = false;   // the emergency stop went out, answered or not
    bool dispensed = false;  // progress is shown from the dispense on; the first read only sets the counter
    std::string shown;       // the progress last written
    while (!job.done()) {
        if (!stopping && (io.stop() || io.nowMs() >= timeoutMs)) {
            job.stop(io.stop() ? devices::StopReason::Interrupted : devices::StopReason::Timeout);
            stopping = true;
        }
        const PayoutJob::Phase ran = job.step();
        dispensed = dispensed || ran == PayoutJob::Phase::Dispense;
        stopSent = stopSent || ran == PayoutJob::Phase::Stop;
        // A line closes itself when its device goes away; nothing after that could be sent or read.
        if (!link.sio.isOpen(link.comPort)) {
            job.portGone();
            if (io.terminal && !shown.empty() && !options.jsonl) io.out << '\n';
            shown.clear();
            io.err << "cctalk: " << Seconds((io.nowMs() - startMs) / 1000.0) << "  the serial port is gone\n";
            break;
        }
        // Only a status that answered in this step is shown: every record comes from a reply read.
        if (job.statusRead() && dispensed) {
            // The job's figures, not the raw status: until its counter moves on, a status still
            // describes the payout before this one.
            const PayoutJob::Report& now = job.report();
            const double timeS = (io.nowMs() - startMs) / 1000.0;
            if (options.jsonl) {
                io.out << "{\"time\":" << Seconds(timeS) << ",\"requested\":" << options.count
                       << ",\"counter\":" << int(job.lastStatus()->counter) << ",\"paid\":" << now.paid
                       << ",\"unpaid\":" << now.unpaid << ",\"remaining\":" << now.remaining << "}\n";
            } else if (const std::string text = ProgressText(now); text != shown) {
                // On a terminal one line is rewritten; in a file or a pipe each change is a line.
                io.out << (io.terminal ? "\r" + text + "   " : text + "\n");
                shown = text;
            }
            io.out.flush();
        }
        if (job.phase() == PayoutJob::Phase::Polling) {
            const double untilMs = std::min(io.nowMs() + options.intervalMs, std::max(timeoutMs, io.nowMs()));
            while (io.nowMs() < untilMs && !io.stop()) io.waitMs(std::min(untilMs - io.nowMs(), 50.0));
        }
    }
    if (io.terminal && !shown.empty() && !options.jsonl) io.out << '\n';
    const PayoutJob::Report& r = job.report();
    const char* stopped = devices::StopReasonName(r.stopped);
    if (options.jsonl) {
        io.out << "{\"requested\":" << options.count << ",\"paid\":" << r.paid << ",\"unpaid\":" << r.unpaid
               << ",\"remaining\":" << r.remaining;
        if (r.stopped == devices::StopReason::PortGone) io.out << ",\"unknown\":" << r.unknown;
        io.out << ",\"stopped\":" << (stopped ? "\"" + std::string(stopped) + "\"" : "null") << "}\n";
    } else {
        io.out << "paid " << r.paid << " of " << options.count << ", unpaid " << r.unpaid;
        if (r.remaining) io.out << ", remaining " << r.remaining;
        if (r.stopped == devices::StopReason::PortGone) io.out << ", unknown " << r.unknown;
        // Only an answered emergency stop is known to have reached the hopper.
        if (stopped)
            io.out << "; stopped (" << stopped << ")"
                   << (r.stopUnpaid ? ", emergency stop sent"
                       : stopSent   ? ", emergency stop not acknowledged"
                                    : "");
        io.out << '\n';
    }
    io.out.flush();
    if (r.failure != devices::Outcome::Ok) {
        io.err << "cctalk: the payout ended early: " << devices::OutcomeText(r.failure) << '\n';
        return 1;
    }
    if (r.stopped == devices::StopReason::Interrupted) return 130;
    return r.allPaid() ? 0 : 1;
}

void AddPayoutCommand(CLI::App& app, CliContext& context) {
    CLI::App* payout = AddCommand(
        app, context, "payout",
        {"cctalk [--port PORT] [--baud RATE] payout ADDRESS N [--mode zeros|serial|simple]",
         "       [--interval MS] [--timeout S] [--format text|jsonl]"},
        "payout enables the hopper, dispenses N coins (1..255; --mode: the form of the request, zeros by\n"
        "default), reads its status every --interval ms (default 100) until all is paid, then disables\n"
        "it. Ctrl+C (exit 130) or --timeout seconds (default 60) sends the emergency stop. Exits 0 only\n"
        "when all N were paid. A port that goes away ends it at once (exit 1), with the coins no reply\n"
        "accounted for as unknown.\n",
        "1..255");
    auto device = AddDeviceArgs(*payout, " N", true);
    struct Args {
        std::string mode;
        int interval = 100;
        double timeout = 60;
    };
    auto args = std::make_shared<Args>();
    payout->add_option("--mode", args->mode, "zeros, serial or simple");
    payout->add_option("--interval", args->interval, "ms between status reads")
        ->check(NumberCheck(
            {"milliseconds from 1 to 60000", "milliseconds from 1 to 60000", 1, 6e4, false, true}));
    payout->add_option("--timeout", args->timeout, "seconds until the emergency stop")
        ->check(NumberCheck({"seconds above 0", "at most 1000000 seconds", 0, 1e6, true, false}));
    payout->callback([&context, device, args] {
        auto options = std::make_shared<PayoutOptions>();
        if (!ReadAddress(context, "payout", device->words, options->address)) return;
        if (device->words.size() < 2) return context.fail("payout: missing N");
        long long count = 0;
        if (!ParseNumber(device->words[1], 255, count) || count < 1)
            return context.fail("N must be 1..255, not '" + device->words[1] + "'");
        if (device->words.size() > 2)
            return context.fail("payout takes ADDRESS and N, not '" + device->words[2] + "'");
        options->count = static_cast<int>(count);
        if (!ReadFormat(context, device->format, true, options->jsonl)) return;
        if (args->mode == "serial") {
            options->form = devices::DispenseForm::Serial;
        } else if (args->mode == "simple") {
            options->form = devices::DispenseForm::Simple;
        } else if (!args->mode.empty() && args->mode != "zeros") {
            return context.fail("--mode takes zeros, serial or simple, not '" + args->mode + "'");
        }
        options->intervalMs = args->interval;
        options->timeoutS = args->timeout;
        RunOnDevice(context,
                    [options](cctalk::Link& link, DeviceIo& io) { return RunPayout(link, *options, io); });
    });
}

}  // namespace cli
