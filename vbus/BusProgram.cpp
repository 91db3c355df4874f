#include "vbus/BusProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "capture/TrafficDecoder.h"
#include "capture/TrafficFormat.h"
#include "vbus/Bus.h"
#include "vbus/Control.h"
#include "vbus/LineEngine.h"
#include "vbus/MasterDriver.h"
#include "vbus/Replay.h"
#include "vbus/Terminal.h"
#include "vbus/TrafficDriver.h"

namespace vbus {
namespace {

// About four seconds of echo at 9600 baud.
constexpr std::size_t kPauseReadingAt = 4096;

std::string Stamp(double ms) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%10.3f  ", ms / 1000.0);
    return buffer;
}

// On a real line the bus interface echoes the devices' bytes to them too; each device knows what
// it sent and skips it when it reads it back. A byte never looped back is forgotten after a while,
// so a line that does not echo cannot swallow the host's bytes.
class OwnEcho {
public:
    void sent(const std::uint8_t* bytes, std::size_t count, double nowMs) {
        for (std::size_t i = 0; i < count; ++i) m_pending.push_back({bytes[i], nowMs + kForgetMs});
    }
    // The bytes read that are not our own, in order.
    std::vector<std::uint8_t> heard(const std::uint8_t* bytes, std::size_t count, double nowMs) {
        while (!m_pending.empty() && m_pending.front().second < nowMs) m_pending.pop_front();
        std::vector<std::uint8_t> others;
        for (std::size_t i = 0; i < count; ++i) {
            if (!m_pending.empty() && m_pending.front().first == bytes[i])
                m_pending.pop_front();
            else
                others.push_back(bytes[i]);
        }
        return others;
    }

private:
    static constexpr double kForgetMs = 500;
    std::deque<std::pair<std::uint8_t, double>> m_pending;
};

// The rate a real port must run at: that of the device that switched (113) last and still runs at
// its new rate, else the line's own. Devices are matched by identity only while they are on the bus.
class PortRate {
public:
    explicit PortRate(int lineRate) : m_lineRate(lineRate) {}
    int wanted(const Bus& bus) {
        std::map<const DeviceModel*, int> switched;
        for (const auto& d : bus.devices())
            if (d->baudRate() != 0) switched[d.get()] = d->baudRate();
        std::vector<std::pair<const DeviceModel*, int>> kept;
        for (const auto& [device, rate] : m_switches)
            if (auto it = switched.find(device); it != switched.end() && it->second == rate) {
                kept.emplace_back(device, rate);
                switched.erase(it);
            }
        // What is left switched since the last look, in the order of the bus.
        for (const auto& d : bus.devices())
            if (switched.count(d.get())) kept.emplace_back(d.get(), d->baudRate());
        m_switches = std::move(kept);
        return m_switches.empty() ? m_lineRate : m_switches.back().second;
    }

private:
    int m_lineRate;
    std::vector<std::pair<const DeviceModel*, int>> m_switches;  // oldest first
};

int Vanished(const std::string& port, const std::string& why) {
    std::fprintf(stderr, "cctalk-vbus: %s is gone (%s): the bus ends\n", port.c_str(), why.c_str());
    return 1;
}

}  // namespace

void WriteLine(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
}

// What the loop drives, kept until finish() has said the last of it.
struct BusProgram::Loop {
    Loop(Bus& bus, const Options& options) : engine(bus, options.line) {}

    LineEngine engine;
    cctalk::TrafficDecoder decoder;
    std::vector<cctalk::DecodedFrame> decoded;
    std::unique_ptr<TrafficDriver> traffic;
    std::unique_ptr<MasterDriver> master;

    // The frames decoded so far, written unless quiet; the formatter keeps secrets out of the log.
    void logDecoded(bool quiet) {
        if (!quiet)
            for (const auto& f : decoded) WriteLine(cctalk::FormatText(f));
        decoded.clear();
    }
};

BusProgram::BusProgram(const Options& options, Bus& bus) : m_options(options), m_bus(bus) {}

BusProgram::~BusProgram() = default;

double BusProgram::nowMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
}

std::optional<std::string> BusProgram::start() {
    if (auto error = m_control.listen(m_options.control.empty() ? DefaultControlPath(m_options.link)
                                                                : m_options.control))
        return error;
    if (auto error = BuildBus(m_options, m_bus)) return error;
    if (!m_options.replay.empty()) {
        std::string error;
        m_replay = StartReplay(m_options.replay, m_options.loop, m_bus, error);
        if (!m_replay) return error;
    }
    return std::nullopt;
}

int BusProgram::run(const LineEnd& line, const std::string& first, volatile sig_atomic_t& stop,
                    const sigset_t& waitMask) {
    const Options& options = m_options;
    // The first line is the path alone, for scripts; the rest is for people.
    WriteLine(first);
    struct stat st {};
    if (fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode))
        fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
    std::string list;
    for (const auto& d : m_bus.devices()) list += " " + Label(*d);
    if (m_replay)
        list = " replay of " + options.replay + " (" + std::to_string(m_replay->requests()) + " requests)";
    WriteLine("cctalk-vbus on " + line.name +
              (options.line.paced ? ", " + std::to_string(options.line.baud) + " baud" : ", unpaced") +
              "; devices:" + list);

    m_loop = std::make_unique<Loop>(m_bus, options);
    LineEngine& engine = m_loop->engine;
    cctalk::TrafficDecoder& decoder = m_loop->decoder;
    std::vector<cctalk::DecodedFrame>& decoded = m_loop->decoded;
    auto log = [&](double ms, const std::string& line) {
        if (!options.quiet) WriteLine(Stamp(ms) + line);
    };
    // The log is what a listener on the terminal hears, decoded; outside traffic mode each exchange
    // also comes as the bus routed it, with the device that answered.
    if (!options.traffic) engine.setLog(log);
    std::vector<double> dueTimes;
    auto logDecoded = [&] { m_loop->logDecoded(options.quiet); };
    if (options.traffic) m_loop->traffic = std::make_unique<TrafficDriver>(engine, options.masterIntervalMs);
    TrafficDriver* traffic = m_loop->traffic.get();
    if (options.masterPoll) {
        m_loop->master =
            std::make_unique<MasterDriver>(engine, *options.masterPoll, options.masterIntervalMs, log);
        engine.setUnansweredFrameHandler([master = m_loop->master.get()](const Bytes& frame, double endMs) {
            master->hostFrame(frame, endMs);
        });
    }
    MasterDriver* master = m_loop->master.get();

    std::vector<std::uint8_t> buffer(4096);
    std::vector<pollfd> pollFds;
    // Only a frame from the host or a control line can switch a device's rate, so a real port's
    // rate is looked at again after one.
    bool recheckRate = false;
    const auto runControl = [&](std::string_view text) {
        const double now = nowMs();
        std::string answer = RunControlLine(m_bus, text, now);
        recheckRate = true;
        log(now, "control: " + std::string(text.substr(0, 80)) + " : " + answer);
        return answer;
    };
    bool warnedFull = false;
    StaleInputGuard staleInput(line.hostFd, std::max(options.masterIntervalMs, 100.0));
    OwnEcho ownEcho;
    // The port moves once the answer at the old rate has gone out.
    PortRate portRate(options.line.baud);
    int portAt = options.line.baud;
    const auto followRate = [&] {
        if (!line.setRate || !recheckRate || engine.queuedBytes() > 0) return;
        recheckRate = false;
        const int rate = portRate.wanted(m_bus);
        if (rate == portAt) return;
        if (line.setRate(rate)) {
            portAt = rate;
            log(nowMs(), "port now at " + std::to_string(rate) + " baud");
        } else {
            log(nowMs(), "port stays at " + std::to_string(portAt) + " baud: cannot set it to " +
                             std::to_string(rate));
        }
    };
    m_start = std::chrono::steady_clock::now();
    while (!stop) {
        double now = nowMs();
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
            const ssize_t n = ::write(line.fd, due.data(), due.size());
            if (n > 0) {
                staleInput.wrote(static_cast<std::size_t>(n));
                if (line.real) ownEcho.sent(due.data(), static_cast<std::size_t>(n), nowMs());
            }
            // With no host reading, the terminal fills up; the bytes are lost as on an idle line.
            if (n < static_cast<ssize_t>(due.size()) && !warnedFull) {
                WriteLine("terminal full, nobody reading: bytes dropped");
                warnedFull = true;
            }
        }
        followRate();
        double next = engine.nextDueMs();
        // The decoder marks a request unanswered once its window has passed.
        next = std::min(next, nowMs() + decoder.settings().replyWindowMs);
        if (master) next = std::min(next, master->nextTickMs());
        if (traffic) next = std::min(next, traffic->nextTickMs());
        timespec timeout{};
        timespec* wait = nullptr;
        if (next != LineEngine::kNever) {
            const double ms = std::max(0.0, next - nowMs());
            timeout.tv_sec = static_cast<time_t>(ms / 1000.0);
            timeout.tv_nsec = static_cast<long>(std::fmod(ms, 1000.0) * 1e6);
            wait = &timeout;
        }
        // The host's writes wait while much is still queued for it, as on a real line, instead of
        // piling up echo for hours.
        const short events = engine.queuedBytes() < kPauseReadingAt ? POLLIN : 0;
        pollFds.assign(1, pollfd{line.fd, events, 0});
        m_control.addPollFds(pollFds);
        const int ready = ppoll(pollFds.data(), pollFds.size(), wait, &waitMask);
        if (ready > 0 && (pollFds[0].revents & POLLIN)) {
            const ssize_t n = ::read(line.fd, buffer.data(), buffer.size());
            if (n > 0 && !line.real) {
                // Read every time: a device switched to another rate (113) hears only a host that followed.
                engine.setHostRate(line.hostRate());
                engine.hostBytes({buffer.data(), static_cast<std::size_t>(n)}, nowMs());
            } else if (n > 0) {
                // No echo of ours goes out on a real line, so the log hears the host's bytes here.
                const double at = nowMs();
                const auto host = ownEcho.heard(buffer.data(), static_cast<std::size_t>(n), at);
                if (!host.empty()) {
                    decoder.feed(at, host.data(), host.size(), decoded);
                    logDecoded();
                    engine.setHostRate(line.hostRate());
                    engine.hostBytes(host, at);
                    recheckRate = true;
                }
            } else if (line.real && (n == 0 || (errno != EAGAIN && errno != EINTR))) {
                return Vanished(line.name, n == 0 ? "end of file" : std::strerror(errno));
            }
        }
        if (line.real && ready > 0 && (pollFds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) &&
            !(pollFds[0].revents & POLLIN))
            return Vanished(line.name, "hung up");
        if (ready > 0) {
            m_control.serve(pollFds, runControl);
            followRate();
        }
    }
    return 0;
}

void BusProgram::finish() {
    if (!m_loop) return;
    m_loop->decoder.finish(nowMs(), m_loop->decoded);
    m_loop->logDecoded(m_options.quiet);
    if (m_loop->traffic) {
        WriteLine("traffic: " + std::to_string(m_loop->traffic->framesSent()) + " frames sent, " +
                  std::to_string(m_loop->traffic->coinsPaid()) + " payouts");
    }
    if (m_replay) WriteLine(m_replay->summary());
    if (m_loop->master)
        WriteLine("master: " + std::to_string(m_loop->master->pollsAnswered()) + " of " +
                  std::to_string(m_loop->master->pollsSent()) + " simple polls answered by the host");
}

}  // namespace vbus
