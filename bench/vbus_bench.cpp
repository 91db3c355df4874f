// A simple poll through Transact over cctalk-vbus (a real process on a real pseudo-terminal).
// Paced, the figure that matters is the ratio to the line's own time: ten bytes of ten bits at
// the baud rate plus the device's response delay. Unpaced, the plain cost in milliseconds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/PollTiming.h"
#include "serial/SerialPortLine.h"
#include "vbus/VbusProcess.h"

namespace {

constexpr double kResponseDelayMs = 2.0;

// baud 0: unpaced.
void BM_SimplePollOverVbus(benchmark::State& state) {
    const int baud = static_cast<int>(state.range(0));
    const std::string link = "/tmp/cctalk-vbus-bench-" + std::to_string(getpid());
    std::vector<std::string> args{"--quiet", "--link", link};
    if (baud == 0) {
        args.push_back("--no-pace");
    } else {
        args.insert(args.end(), {"--baud", std::to_string(baud), "--delay", "2"});
    }
    vbus::VbusProcess bus(CCTALK_VBUS, args);
    if (!bus.started()) {
        state.SkipWithError(bus.error().c_str());
        return;
    }
    serial::Sio sio([&](int) { return serial::MakeSerialPortLine(bus.link()); });
    std::uint8_t port = 0;
    if (sio.SioReset(port, 1024, 1024) < 0) {
        state.SkipWithError("cannot open the virtual bus");
        return;
    }
    sio.SioBaud(port, baud == 115200 ? 9 : 5);
    sio.SioParms(port, 0, 0, 8);
    cctalk::Link line{sio, port};

    const bench::PollTimes times = bench::TimeSimplePolls(state, line, 2);
    if (baud > 0) {
        const double lineMs = 10 * 10 * 1000.0 / baud + kResponseDelayMs;
        state.counters["line_ms"] = lineMs;
        state.counters["p50_ratio"] = times.at(0.50) / lineMs;
        state.counters["p99_ratio"] = times.at(0.99) / lineMs;
    }
}
BENCHMARK(BM_SimplePollOverVbus)
    ->ArgName("baud")
    ->Arg(9600)
    ->Arg(115200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(500);
BENCHMARK(BM_SimplePollOverVbus)
    ->ArgName("baud")
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2000);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks<QCoreApplication>(argc, argv);
}
