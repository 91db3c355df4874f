// cctalk-vbus: simulated ccTalk devices behind a pseudo-terminal. This file only moves bytes
// between the terminal and the line engine; everything the bus does lives in the library.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "WorkbenchVersion.h"
#include "cctalk/TrafficDecoder.h"
#include "cctalk/TrafficFormat.h"
#include "vbus/Bus.h"
#include "vbus/Control.h"
#include "vbus/ControlServer.h"
#include "vbus/LineEngine.h"
#include "vbus/MasterDriver.h"
#include "vbus/Options.h"
#include "vbus/TrafficDriver.h"

namespace {

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

bool g_logDropped = false;

// Log lines go straight to the descriptor: when stdout is a pipe nobody drains, they are dropped
// rather than blocking the bus.
void WriteLine(const std::string& line) {
    std::string text = line + "\n";
    if (::write(STDOUT_FILENO, text.data(), text.size()) < 0) g_logDropped = true;
}

struct Terminal {
    int master = -1;
    int slave = -1;  // kept open so that reads on the master never fail while no host has it open
    std::string slavePath;
};

bool OpenTerminal(Terminal& t, std::string& error) {
    t.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (t.master < 0 || grantpt(t.master) != 0 || unlockpt(t.master) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    const char* name = ptsname(t.master);
    if (!name) {
        error = "cannot name the pseudo-terminal";
        return false;
    }
    t.slavePath = name;
    t.slave = ::open(name, O_RDWR | O_NOCTTY);
    termios tio{};
    if (t.slave < 0 || tcgetattr(t.slave, &tio) != 0) {
        error = "cannot open " + t.slavePath + ": " + std::strerror(errno);
        return false;
    }
    // Raw at once, so that no byte the host sends before configuring the port is mangled.
    cfmakeraw(&tio);
    tcsetattr(t.slave, TCSANOW, &tio);
    fcntl(t.master, F_SETFL, fcntl(t.master, F_GETFL) | O_NONBLOCK);
    return true;
}

bool MakeLink(const std::string& target, const std::string& link, std::string& error) {
    struct stat st {};
    if (lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = link + " exists and is not a symbolic link";
        return false;
    }
    // Replaced in one step, so a host never finds the path missing or half made.
    const std::string temp = link + ".new" + std::to_string(getpid());
    ::unlink(temp.c_str());
    if (symlink(target.c_str(), temp.c_str()) != 0 || rename(temp.c_str(), link.c_str()) != 0) {
        error = "cannot link " + link + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

void RemoveLink(const std::string& target, const std::string& link) {
    char buffer[4096];
    const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
    // Leave the link alone if another bus has taken the path over meanwhile.
    if (n > 0 && std::string(buffer, n) == target) ::unlink(link.c_str());
}

// In master mode the bus talks whether or not a host has the terminal open. When nothing at all
// was read from the terminal through a whole check interval, there is no reader: a real port that
// is not open loses such bytes, so they are dropped here too, and a host that opens the port later
// does not get a burst of old frames. A host that reads, however slowly, keeps every byte.
class StaleInputGuard {
public:
    StaleInputGuard(int slave, double intervalMs) : m_slave(slave), m_intervalMs(intervalMs) {}

    void wrote(std::size_t count) { m_written += count; }

    void check(double nowMs) {
        if (nowMs < m_nextMs) return;
        m_nextMs = nowMs + m_intervalMs;
        int waiting = 0;
        if (ioctl(m_slave, TIOCINQ, &waiting) != 0) return;
        const bool nothingRead =
            m_waitingBefore > 0 && waiting >= m_waitingBefore + static_cast<long>(m_written);
        if (nothingRead) {
            tcflush(m_slave, TCIFLUSH);
            waiting = 0;
        }
        m_waitingBefore = waiting;
        m_written = 0;
    }

private:
    int m_slave;
    double m_intervalMs;
    double m_nextMs = 0;
    long m_waitingBefore = 0;
    std::size_t m_written = 0;
};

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
        std::fprintf(stderr, "cctalk-vbus: %s\n%s", error->c_str(), vbus::Usage().c_str());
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

    signal(SIGPIPE, SIG_IGN);
    sigset_t blocked, waitMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigprocmask(SIG_BLOCK, &blocked, &waitMask);
    // The wait must take the two signals even when whoever started the bus had them blocked:
    // the mask is inherited, and a bus that never hears SIGTERM never removes its link.
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    Terminal term;
    std::string error;
    if (!OpenTerminal(term, error) || !MakeLink(term.slavePath, options.link, error)) {
        std::fprintf(stderr, "cctalk-vbus: %s\n", error.c_str());
        return 1;
    }

    // The first line is the path alone, for scripts; the rest is for people.
    WriteLine(options.link);
    struct stat st {};
    if (fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode))
        fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
    std::string list;
    for (const auto& d : bus.devices()) list += " " + vbus::Label(*d);
    WriteLine("cctalk-vbus on " + term.slavePath +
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
            for (const auto& f : decoded) WriteLine(cctalk::FormatText(f));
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
    StaleInputGuard staleInput(term.slave, std::max(options.masterIntervalMs, 100.0));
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
            const ssize_t n = ::write(term.master, due.data(), due.size());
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
        pollFds.assign(1, pollfd{term.master, events, 0});
        control.addPollFds(pollFds);
        const int ready = ppoll(pollFds.data(), pollFds.size(), wait, &waitMask);
        if (ready > 0 && (pollFds[0].revents & POLLIN)) {
            const ssize_t n = ::read(term.master, buffer.data(), buffer.size());
            if (n > 0) engine.hostBytes({buffer.data(), static_cast<std::size_t>(n)}, NowMs());
        }
        if (ready > 0) control.serve(pollFds, runControl);
    }

    RemoveLink(term.slavePath, options.link);
    close(term.slave);
    close(term.master);
    decoder.finish(NowMs(), decoded);
    logDecoded();
    if (traffic) {
        WriteLine("traffic: " + std::to_string(traffic->framesSent()) + " frames sent, " +
                  std::to_string(traffic->coinsPaid()) + " payouts");
    }
    if (master)
        WriteLine("master: " + std::to_string(master->pollsAnswered()) + " of " +
                  std::to_string(master->pollsSent()) + " simple polls answered by the host");
    return 0;
}
