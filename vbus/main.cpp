// cctalk-vbus: simulated ccTalk devices behind a pseudo-terminal. This file only moves bytes
// between the terminal and the line engine; everything the bus does lives in the library.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "WorkbenchVersion.h"
#include "capture/TrafficDecoder.h"
#include "capture/TrafficFormat.h"
#include "vbus/Bus.h"
#include "vbus/Control.h"
#include "vbus/ControlServer.h"
#include "vbus/LineEngine.h"
#include "vbus/MasterDriver.h"
#include "vbus/Options.h"
#include "vbus/Replay.h"
#include "vbus/Terminal.h"
#include "vbus/TrafficDriver.h"

namespace {

volatile sig_atomic_t g_stop = 0;

// Log lines go straight to the descriptor: when stdout is a pipe nobody drains, they are dropped
// rather than blocking the bus.
void WriteLine(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
}

// About four seconds of echo at 9600 baud.
constexpr std::size_t kPauseReadingAt = 4096;

double NowMs() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::string Stamp(double ms) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%10.3f  ", ms / 1000.0);
    return buffer;
}

// cctalk-vbus control: each line to the bus, each answer printed; 0 when every answer was ok.
int RunControlClient(const vbus::Options& options) {
    const std::string path =
        options.control.empty() ? vbus::DefaultControlPath(vbus::DefaultLinkPath()) : options.control;
    bool allOk = true;
    std::string error;
    const bool reached = vbus::SendControlLines(
        path, options.controlLines,
        [&](const std::string& answer) {
            std::printf("%s\n", answer.c_str());
            if (answer != "ok" && answer.rfind("ok ", 0) != 0) allOk = false;
        },
        error);
    std::fflush(stdout);
    if (!reached) std::fprintf(stderr, "cctalk-vbus: %s\n", error.c_str());
    return reached && allOk ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    vbus::Options options;
    if (auto error = vbus::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options)) {
        // A faulty profile is a fault of the file, said in one line; the rest are usage errors.
        std::fprintf(stderr, "cctalk-vbus: %s\n%s", error->c_str(),
                     options.profileError.empty() ? "try 'cctalk-vbus --help'\n" : "");
        return 2;
    }
    if (options.help) {
        std::fputs(vbus::Usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("cctalk-vbus %s\n", WORKBENCH_VERSION_TEXT);
        return 0;
    }
    if (options.controlClient) return RunControlClient(options);
    std::optional<std::string> linkError;
    if (options.link.empty()) {
        options.link = vbus::DefaultLinkPath();
        if (const std::string dir = vbus::PrivateLinkDirectory(); !dir.empty())
            linkError = vbus::MakePrivateDirectory(dir);
    }
    if (!linkError) linkError = vbus::CheckLinkPath(options.link);
    if (linkError) {
        std::fprintf(stderr, "cctalk-vbus: %s\n", linkError->c_str());
        return 2;
    }
    vbus::ControlServer control;
    if (auto error = control.listen(options.control.empty() ? vbus::DefaultControlPath(options.link)
                                                            : options.control)) {
        std::fprintf(stderr, "cctalk-vbus: %s\n", error->c_str());
        return 2;
    }

    vbus::Bus bus(options.seed);
    if (auto error = vbus::BuildBus(options, bus)) {
        std::fprintf(stderr, "cctalk-vbus: %s\n", error->c_str());
        return 2;
    }
    std::shared_ptr<vbus::ReplayTable> replay;
    if (!options.replay.empty()) {
        std::string error;
        replay = vbus::StartReplay(options.replay, options.loop, bus, error);
        if (!replay) {
            std::fprintf(stderr, "cctalk-vbus: %s\n", error.c_str());
            return 2;
        }
    }

    const sigset_t waitMask = vbus::CatchStopSignals(g_stop);
    vbus::Terminal term;
    std::optional<std::string> termError = term.open();
    if (!termError) termError = vbus::MakeLink(term.slavePath(), options.link);
    if (termError) {
        std::fprintf(stderr, "cctalk-vbus: %s\n", termError->c_str());
        return 1;
    }

    // The first line is the path alone, for scripts; the rest is for people.
    WriteLine(options.link);
    struct stat st {};
    if (fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode))
        fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
    std::string list;
    for (const auto& d : bus.devices()) list += " " + vbus::Label(*d);
    if (replay)
        list = " replay of " + options.replay + " (" + std::to_string(replay->requests()) + " requests)";
    WriteLine("cctalk-vbus on " + term.slavePath() +
              (options.line.paced ? ", " + std::to_string(options.line.baud) + " baud" : ", unpaced") +
              "; devices:" + list);

    vbus::LineEngine engine(bus, options.line);
    auto log = [&](double ms, const std::string& line) {
        if (!options.quiet) WriteLine(Stamp(ms) + line);
    };
    // The log is what a listener on the terminal hears, decoded; outside traffic mode each exchange
    // also comes as the bus routed it, with the device that answered.
    if (!options.traffic) engine.setLog(log);
    std::unique_ptr<vbus::TrafficDriver> traffic;
    cctalk::TrafficDecoder decoder;
    std::vector<cctalk::DecodedFrame> decoded;
    std::vector<double> dueTimes;
    auto logDecoded = [&] {
        if (!options.quiet)
            for (auto& f : decoded) {
                if (vbus::CarriesSecret(f.header)) f.data.clear();
                WriteLine(cctalk::FormatText(f));
            }
        decoded.clear();
    };
    if (options.traffic) traffic = std::make_unique<vbus::TrafficDriver>(engine, options.masterIntervalMs);
    std::unique_ptr<vbus::MasterDriver> master;
    if (options.masterPoll) {
        master =
            std::make_unique<vbus::MasterDriver>(engine, *options.masterPoll, options.masterIntervalMs, log);
        engine.setUnansweredFrameHandler(
            [&](const vbus::Bytes& frame, double endMs) { master->hostFrame(frame, endMs); });
    }

    std::vector<std::uint8_t> buffer(4096);
    std::vector<pollfd> pollFds;
    const auto runControl = [&](std::string_view line) {
        const double now = NowMs();
        std::string answer = vbus::RunControlLine(bus, line, now);
        log(now, "control: " + std::string(line.substr(0, 80)) + " : " + answer);
        return answer;
    };
    bool warnedFull = false;
    vbus::StaleInputGuard staleInput(term.slave(), std::max(options.masterIntervalMs, 100.0));
    while (!g_stop) {
        double now = NowMs();
        if (master) {
            staleInput.check(now);
            master->tick(now);
        }
        if (traffic) {
            staleInput.check(now);
            traffic->tick(now);
        }
        decoder.advance(now, decoded);
        logDecoded();
        const auto due = engine.takeDue(now, dueTimes);
        if (!due.empty()) {
            // Each byte at the moment it ended on the line, as a listener close to the bus hears it.
            for (std::size_t i = 0; i < due.size(); ++i) decoder.feed(dueTimes[i], &due[i], 1, decoded);
            logDecoded();
        }
        if (!due.empty()) {
            const ssize_t n = ::write(term.master(), due.data(), due.size());
            if (n > 0) staleInput.wrote(static_cast<std::size_t>(n));
            // With no host reading, the terminal fills up; the bytes are lost as on an idle line.
            if (n < static_cast<ssize_t>(due.size()) && !warnedFull) {
                WriteLine("terminal full, nobody reading: bytes dropped");
                warnedFull = true;
            }
        }
        double next = engine.nextDueMs();
        // The decoder marks a request unanswered once its window has passed.
        next = std::min(next, NowMs() + decoder.settings().replyWindowMs);
        if (master) next = std::min(next, master->nextTickMs());
        if (traffic) next = std::min(next, traffic->nextTickMs());
        timespec timeout{};
        timespec* wait = nullptr;
        if (next != vbus::LineEngine::kNever) {
            const double ms = std::max(0.0, next - NowMs());
            timeout.tv_sec = static_cast<time_t>(ms / 1000.0);
            timeout.tv_nsec = static_cast<long>(std::fmod(ms, 1000.0) * 1e6);
            wait = &timeout;
        }
        // The host's writes wait while much is still queued for it, as on a real line, instead of
        // piling up echo for hours.
        const short events = engine.queuedBytes() < kPauseReadingAt ? POLLIN : 0;
        pollFds.assign(1, pollfd{term.master(), events, 0});
        control.addPollFds(pollFds);
        const int ready = ppoll(pollFds.data(), pollFds.size(), wait, &waitMask);
        if (ready > 0 && (pollFds[0].revents & POLLIN)) {
            const ssize_t n = ::read(term.master(), buffer.data(), buffer.size());
            if (n > 0) {
                // Read every time: a device switched to another rate (113) hears only a host that followed.
                engine.setHostRate(term.hostRate());
                engine.hostBytes({buffer.data(), static_cast<std::size_t>(n)}, NowMs());
            }
        }
        if (ready > 0) control.serve(pollFds, runControl);
    }

    vbus::RemoveLink(term.slavePath(), options.link);
    decoder.finish(NowMs(), decoded);
    logDecoded();
    if (traffic) {
        WriteLine("traffic: " + std::to_string(traffic->framesSent()) + " frames sent, " +
                  std::to_string(traffic->coinsPaid()) + " payouts");
    }
    if (replay) WriteLine(replay->summary());
    if (master)
        WriteLine("master: " + std::to_string(master->pollsAnswered()) + " of " +
                  std::to_string(master->pollsSent()) + " simple polls answered by the host");
    return 0;
}
