// cctalk conform's whole suite against one healthy coin acceptor on cctalk-vbus at 9600: the seconds
// it takes as a multiple of the line's own time for the frames it sent and the bytes that came back
// (ten bits a byte), over all rules and over the rules that do not wait on purpose (for silence, the
// address polls' 1.2 s windows, a restart). "control" also makes the event rules' 260 events through
// the bus's control socket. A plain program like doctor_time: bench/conform_time [-v] [plain|control...].
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchLine.h"
#include "conform/Suite.h"
#include "serial/SerialPortLine.h"
#include "vbus/ControlClient.h"
#include "vbus/VbusProcess.h"

namespace {

struct Run {
    double seconds = 0, lineSeconds = 0, quickSeconds = 0, quickLineSeconds = 0;
    int frames = 0, rules = 0, failed = 0;
    std::string error;
};

Run RunSuiteOn(const std::string& kind, bool verbose) {
    Run run;
    const std::string link = "/tmp/cctalk-vbus-conform-time-" + std::to_string(getpid());
    const std::string control = link + ".control";
    vbus::VbusProcess bus(CCTALK_VBUS, {"--quiet", "--only", "--link", link, "--control", control, "--device",
                                        "coin:2:inhibited"});
    if (!bus.started()) {
        run.error = bus.error();
        return run;
    }
    serial::Sio sio([&](int) { return serial::MakeSerialPortLine(bus.link()); });
    std::uint8_t port = 0;
    if (!bench::OpenAt9600(sio, port)) {
        run.error = "cannot open the virtual bus";
        return run;
    }
    cctalk::Link line{sio, port};
    const auto start = std::chrono::steady_clock::now();
    conform::Session session(
        line,
        [start] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        },
        2, 9600);
    auto client = std::make_shared<vbus::ControlClient>();
    if (kind == "control") {
        if (const std::string why = client->connect(control); !why.empty()) {
            run.error = why;
            return run;
        }
        session.makeEvent = [client] {
            std::string answer;
            return client->send("coin-error 2 1", answer) && answer == "ok" ? std::string() : answer;
        };
    }
    const conform::SuiteReport report = conform::RunSuite(session, {});
    run.seconds = report.ms / 1000.0;
    run.lineSeconds = report.wireMs / 1000.0;
    for (const conform::RuleResult& r : report.results) {
        if (verbose)
            std::printf("  %-28s %s seconds %.3f line_seconds %.3f\n", r.id.c_str(),
                        r.waits ? "waits" : "     ", r.ms / 1000.0, r.wireMs / 1000.0);
        if (r.waits) continue;
        run.quickSeconds += r.ms / 1000.0;
        run.quickLineSeconds += r.wireMs / 1000.0;
    }
    run.frames = report.framesSent;
    run.rules = static_cast<int>(report.results.size());
    run.failed = report.count(conform::Verdict::Fail);
    bus.stop();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> kinds(argv + 1, argv + argc);
    // -v: each rule's own time as well.
    const bool verbose = std::erase(kinds, std::string("-v")) > 0;
    if (kinds.empty()) kinds = {"plain", "control"};
    for (const std::string& kind : kinds) {
        const Run r = RunSuiteOn(kind, verbose);
        if (!r.error.empty()) {
            std::fprintf(stderr, "%s: %s\n", kind.c_str(), r.error.c_str());
            return 1;
        }
        std::printf(
            "%-8s seconds %.2f  line_seconds %.3f  ratio %.1f  not_waiting: seconds %.2f line_seconds %.3f "
            "ratio %.1f  frames %d  rules %d  failed %d\n",
            kind.c_str(), r.seconds, r.lineSeconds, r.seconds / r.lineSeconds, r.quickSeconds,
            r.quickLineSeconds, r.quickSeconds / r.quickLineSeconds, r.frames, r.rules, r.failed);
    }
    return 0;
}
