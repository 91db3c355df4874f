// credits and bills: the event buffer polled as coins and bills arrive, each event printed as it
// happens, the totals at the end.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <limits>

#include "cli/CliScan.h"
#include "cli/Commands.h"
#include "cli/DeviceCommon.h"
#include "cli/DeviceText.h"
#include "devices/AcceptorWatch.h"

namespace cli {

namespace {

using devices::Outcome;

// Waits until atMs in short steps, so Ctrl+C is seen at once; false when asked to stop.
bool WaitUntil(DeviceIo& io, double atMs) {
    // Taking left from the clock again each round keeps a wait that overruns from adding to the
    // next. With 120 ms to go and exact waits, it waits 50, 50 and 20. A time already past skips
    // the loop.
    for (double left = atMs - io.nowMs(); left > 0; left = atMs - io.nowMs()) {
        if (io.stop()) return false;
        io.waitMs(std::min(left, 50.0));
    }
    // Asked again after the last wait, and also when there was no wait, so a run whose polls are
    // always late still notices a stop.
    return !io.stop();
}

// A route sent for a bill in escrow, in words.
void PrintRoute(const devices::AcceptorWatch::StepResult& step, const std::string& time, bool jsonl,
                std::ostream& out) {
    // The route is dereferenced unchecked, so pass only a step taken while the watch was in its
    // Route phase.
    const devices::RouteResult& route = *step.route;
    // Order matters: a failed exchange is named by its outcome, and only an exchange that went
    // through without routing the bill falls to the route's own error text.
    const std::string name = route.routed()                 ? "routed"
                             : route.outcome != Outcome::Ok ? devices::OutcomeText(route.outcome)
                                                            : route.error;
    const char* action = step.action == devices::RouteAction::Accept ? "accept" : "return";
    if (jsonl) {
        // The time goes in without quotes as a JSON number, so it must be text made by Seconds,
        // such as 1.250.
        out << "{\"time\":" << time << ",\"kind\":\"route\",\"action\":\"" << action
            << "\",\"code\":" << JsonOrNull(route.errorCode) << ",\"name\":" << JsonString(name) << "}\n";
    } else {
        out << time << "  route " << action << ": " << name << '\n';
    }
    out.flush();
}

// Polls through the watch until the count, the duration, Ctrl+C or a lost port ends it, then puts
// the master inhibit back. buffer names the buffer's read for error lines, unit what is counted.
int PollEvents(devices::AcceptorWatch& watch, const char* buffer, const char* unit,
               const CreditOptions& options, DeviceIo& io) {
    // Nothing has been stepped yet, so there is no inhibit to restore and no totals to print.
    if (io.stop()) return 130;
    devices::Device& device = watch.device();
    // Opening the master inhibit comes before anything is polled.
    while (watch.phase() == devices::AcceptorWatch::Phase::ReadMaster ||
           watch.phase() == devices::AcceptorWatch::Phase::OpenMaster)
        watch.step();
    // finish reads report.restore after further steps, so this has to refer to the watch's own
    // report and not to an earlier copy.
    const auto& report = watch.report();
    if (report.masterRead != Outcome::Ok) {
        io.err << "cctalk: read master inhibit (227): " << devices::OutcomeText(report.masterRead) << '\n';
        return 1;
    }
    if (report.masterOpen != Outcome::Ok) {
        io.err << "cctalk: set the master inhibit to accept (228): "
               << devices::OutcomeText(report.masterOpen) << '\n';
        return 1;
    }
    // Whatever ends the run, Ctrl+C included, the master inhibit goes back to what it was.
    auto finish = [&](int code) {
        // stop() only turns the watch towards its end; the steps after it do the work. The restore
        // outcome may be read only once done() is true.
        watch.stop();
        while (!watch.done()) watch.step();
        if (report.restore != Outcome::Ok) {
            io.err << "cctalk: could not restore the master inhibit (228): "
                   << devices::OutcomeText(report.restore) << '\n';
            // A failed restore turns success into 1 but leaves 130 alone, so the caller can still
            // tell an interrupted run.
            if (code == 0) code = 1;
        }
        return code;
    };
    // A given --interval wins, and the device is then not asked at all. Otherwise a positive
    // interval from the device is used; a failed read, a missing interval or 0 leaves the default
    // of 200.
    int interval = kDefaultPollMs;
    if (options.intervalMs) {
        interval = *options.intervalMs;
    } else if (const auto priority = device.pollingPriority();
               priority.ok() && priority.value.intervalMs && *priority.value.intervalMs > 0) {
        interval = *priority.value.intervalMs;
    }

    // Zero for the printed times and for --duration. It is taken after the inhibit and the
    // priority read, so slow setup does not eat into the run.
    const double startMs = io.nowMs();
    const auto timeOf = [&] { return (io.nowMs() - startMs) / 1000.0; };
    devices::Totals totals;
    // One poll and the routes it makes owed, printed as they happen.
    const auto pollOnce = [&]() -> devices::PollResult {
        // The step must yield a poll, so the watch may not be owing a route here. The Route loop
        // below drains those before returning, which keeps this true for the next call.
        devices::PollResult poll = *watch.step().poll;
        // A poll that is not ok prints nothing and counts nothing here; the caller reports it from
        // the returned outcome.
        if (poll.ok()) {
            for (const std::string& line : PollLines(poll, timeOf(), options.jsonl)) io.out << line << '\n';
            io.out.flush();
            for (const devices::DeviceEvent& event : poll.events) totals.add(event);
        }
        // Each step sends one route, and there may be several. The clock is read again for each,
        // so a route line can carry a later time than the event that caused it.
        while (watch.phase() == devices::AcceptorWatch::Phase::Route)
            PrintRoute(watch.step(), Seconds(timeOf()), options.jsonl, io.out);
        return poll;
    };
    // The first poll is made at once, before any waiting, to learn where the event counter stands.
    // If it fails there is nothing to count from, so the run ends with 1 and no totals, but still
    // through finish to put the inhibit back.
    const devices::PollResult baseline = pollOnce();
    if (baseline.outcome != Outcome::Ok) {
        io.err << "cctalk: " << buffer << ": " << devices::OutcomeText(baseline.outcome) << '\n';
        return finish(1);
    }

    // Infinity for a run without a duration lets the min and the comparison in the loop work with
    // no special case.
    const double endMs = options.durationS > 0 ? startMs + options.durationS * 1000.0
                                               : std::numeric_limits<double>::infinity();
    double nextMs = startMs + interval;
    Outcome last = Outcome::Ok;
    bool interrupted = false;
    bool portGone = false;
    // The count is looked at between polls, so a run can end above it: with --count 3 and two
    // credits so far, a poll that brings two ends the run at 4.
    while (options.count == 0 || totals.credits() < options.count) {
        // Wakes for whichever comes first, the next poll or the end. With 200 ms and a duration of
        // 0.5 s, polls fall due at 200 and 400, and the wait then ends at 500.
        if (!WaitUntil(io, std::min(nextMs, endMs))) {
            interrupted = true;
            break;
        }
        // The end wins over a poll due at the same moment: with 200 ms and 1 s, the poll due at
        // 1000 is not made.
        if (io.nowMs() >= endMs) break;
        // A poll that took longer than the interval starts the count again, rather than polls in a burst.
        nextMs = std::max(nextMs + interval, io.nowMs());
        const devices::PollResult poll = pollOnce();
        // Only a change of outcome is reported: three equal failures in a row give one line, while
        // failure, success, failure gives two. Polling goes on meanwhile.
        if (poll.outcome != last && poll.outcome != Outcome::Ok)
            io.err << "cctalk: " << Seconds(timeOf()) << "  " << buffer << ": "
                   << devices::OutcomeText(poll.outcome) << '\n';
        last = poll.outcome;
        // A line closes itself when its device goes away; every later poll would fail the same way.
        if (poll.outcome != Outcome::Ok && !device.link().sio.isOpen(device.link().comPort)) {
            io.err << "cctalk: " << Seconds(timeOf()) << "  the serial port is gone\n";
            portGone = true;
            break;
        }
    }
    if (options.jsonl) {
        // At most one of the two flags is set, since each breaks the loop at once. A run ended by
        // count or duration passes nullptr, which becomes a JSON null.
        io.out << TotalsJson(totals, interrupted ? "interrupted" : portGone ? "port gone" : nullptr) << '\n';
    } else {
        io.out << TotalsText(totals, unit);
    }
    io.out.flush();
    // A device that no longer answers when the run ends did not do what was asked of it.
    if (interrupted) return finish(130);
    // Only the last poll decides: a failure that later polls recovered from still exits 0.
    return finish(last == Outcome::Ok ? 0 : 1);
}

}  // namespace

// Works in the order kind check, coin table, watch. Escrow is fixed to Hold whatever the options
// say, as the choice is for bills only.
int RunCredits(cctalk::Link& link, const CreditOptions& options, DeviceIo& io) {
    devices::CoinAcceptor coins(link, options.address);
    if (io.stop()) return 130;
    // A filled result is the exit code, with its error line already written. Checking here means a
    // wrong device never has its master inhibit touched.
    if (const auto wrong = CheckKind(coins, {devices::DeviceCategory::CoinAcceptor}, io)) return *wrong;
    // The coin IDs first, so each coin event can say which coin it was.
    if (!io.stop()) coins.readCoinTable();
    devices::AcceptorWatch watch(coins, {options.accept, devices::EscrowChoice::Hold});
    return PollEvents(watch, "read buffered credits (229)", "coin", options, io);
}

// Takes the same course as RunCredits but hands on the escrow choice, so the watch can owe routes
// that PollEvents then prints.
int RunBills(cctalk::Link& link, const CreditOptions& options, DeviceIo& io) {
    devices::BillValidator bills(link, options.address);
    if (io.stop()) return 130;
    if (const auto wrong = CheckKind(bills, {devices::DeviceCategory::BillValidator}, io)) return *wrong;
    // The result is not looked at, so an unread table does not end the run; an event without an ID
    // shows "-" in its place.
    if (!io.stop()) bills.readBillTypes();
    devices::AcceptorWatch watch(bills, {options.accept, options.escrow});
    return PollEvents(watch, "read buffered bill events (159)", "bill", options, io);
}

namespace {

// The options as typed. The optionals keep "not given" apart from any value until ReadRunArgs
// settles the defaults.
struct RunArgs {
    std::optional<double> duration;
    std::optional<int> count;
    std::optional<int> interval;
    bool accept = false;
    // Stays empty for credits, which has no --escrow, and for bills when the option is left out.
    std::string escrow;
};

// CLI11 writes into these fields while parsing, after this function has returned. They therefore
// live on the heap, and the command's callback must hold the pointer.
std::shared_ptr<RunArgs> AddRunArgs(CLI::App& command) {
    auto args = std::make_shared<RunArgs>();
    command.add_option("--duration", args->duration, "seconds to poll; until --count or Ctrl+C without it")
        ->check(NumberCheck({"seconds above 0", "at most 10000000 seconds", 0, 1e7, true, false}));
    command.add_option("--count", args->count, "end after this many credits")
        ->check(NumberCheck(
            {"a whole number of credits from 1", "at most 1000000 credits", 1, 1e6, false, true}));
    command
        .add_option("--interval", args->interval, "ms between polls; else what the device asks for, or 200")
        ->check(NumberCheck(
            {"milliseconds from 1 to 60000", "milliseconds from 1 to 60000", 1, 6e4, false, true}));
    command.add_flag("--accept", args->accept, "master inhibit to accept while polling, restored after");
    return args;
}

// Turns the parsed words into CreditOptions. On false the context already holds the error and
// options may be half filled, so the caller must just return.
bool ReadRunArgs(CliContext& context, const char* name, const DeviceArgs& device, const RunArgs& run,
                 CreditOptions& options) {
    if (!ReadAddress(context, name, device.words, options.address)) return false;
    // The positional takes a list, so extra words arrive here: "credits 2 3" is refused naming
    // '3'.
    if (device.words.size() > 1) {
        context.fail(std::string(name) + " takes one ADDRESS, not '" + device.words[1] + "'");
        return false;
    }
    if (!ReadFormat(context, device.format, true, options.jsonl)) return false;
    // 0 means no limit from here on. The option checks ask for more than 0, so no typed value is
    // mistaken for it.
    options.durationS = run.duration.value_or(0);
    options.count = run.count.value_or(0);
    // Left optional, because PollEvents asks the device for an interval only when none was given.
    options.intervalMs = run.interval;
    options.accept = run.accept;
    return true;
}

}  // namespace

// Registers the command. Its callback only checks the arguments and stores the job through
// RunOnDevice; the port is opened later, when the context's run is called.
void AddCreditsCommand(CLI::App& app, CliContext& context) {
    CLI::App* credits = AddCommand(
        app, context, "credits",
        {"cctalk [--port PORT] [--baud RATE] credits ADDRESS [--duration S] [--count N] [--interval MS]",
         "       [--accept] [--format text|jsonl]"},
        "credits reads the coin table, then polls the coin acceptor's credit buffer (229) at the interval "
        "it\n"
        "asks for (249) or every 200 ms and prints each event as it happens (coin, error in words, events\n"
        "lost, device reset), then the totals per coin and per currency. It ends after --duration seconds,\n"
        "--count coins or Ctrl+C (exit 130); --accept sets the master inhibit to accept and restores it.\n",
        "1..255");
    auto device = AddDeviceArgs(*credits, "", true);
    auto run = AddRunArgs(*credits);
    credits->callback([&context, device, run] {
        // Shared, because the stored job outlives this callback and is kept in a std::function,
        // which needs something it can copy.
        auto options = std::make_shared<CreditOptions>();
        if (!ReadRunArgs(context, "credits", *device, *run, *options)) return;
        RunOnDevice(context,
                    [options](cctalk::Link& link, DeviceIo& io) { return RunCredits(link, *options, io); });
    });
}

// Registers like AddCreditsCommand, with --escrow added to the same RunArgs and its words checked
// in the callback.
void AddBillsCommand(CLI::App& app, CliContext& context) {
    CLI::App* bills = AddCommand(
        app, context, "bills",
        {"cctalk [--port PORT] [--baud RATE] bills ADDRESS [--duration S] [--count N] [--interval MS]",
         "       [--accept] [--escrow accept|return|hold] [--format text|jsonl]"},
        "bills does the same over the bill validator's event buffer (159); a bill held in escrow is\n"
        "routed at once (154) with --escrow accept or return, or left to the device with hold (the\n"
        "default); a route the device refuses is shown in words.\n",
        "1..255");
    auto device = AddDeviceArgs(*bills, "", true);
    auto run = AddRunArgs(*bills);
    bills->add_option("--escrow", run->escrow, "accept, return or hold a bill in escrow");
    bills->callback([&context, device, run] {
        auto options = std::make_shared<CreditOptions>();
        if (!ReadRunArgs(context, "bills", *device, *run, *options)) return;
        // "hold" and a missing option both keep the Hold default of CreditOptions. Any other word
        // fails before a job is stored, so nothing is sent to the device.
        if (run->escrow == "accept") {
            options->escrow = EscrowChoice::Accept;
        } else if (run->escrow == "return") {
            options->escrow = EscrowChoice::Return;
        } else if (!run->escrow.empty() && run->escrow != "hold") {
            return context.fail("--escrow takes accept, return or hold, not '" + run->escrow + "'");
        }
        RunOnDevice(context,
                    [options](cctalk::Link& link, DeviceIo& io) { return RunBills(link, *options, io); });
    });
}

}  // namespace cli
