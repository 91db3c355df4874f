// A simple poll through Transact over a real pseudo-terminal, against a device that echoes and
// answers at once. The wait after an empty read must wake on the byte: were it to sleep out its
// 10 ms, every poll would cost at least that.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/PollTiming.h"
#include "serial/SerialPortLine.h"
#include "tests/serial/PtyPeer.h"

namespace {

// Ten bytes cross the wire per poll (request and reply; the echo rides along): the line's own
// time at 9600 baud, ten bits a byte.
constexpr double kLineTimeMs9600 = 10 * 10 * 1000.0 / 9600.0;

void BM_SimplePollOverPty(benchmark::State& state) {
    testsupport::PtyPeer device([](const std::vector<std::uint8_t>& frame) {
        return frame[0] == 2 ? testsupport::AckFrom(2) : std::vector<std::uint8_t>{};
    });
    if (!device.ok()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const std::string path = device.slavePath();
    serial::Sio sio([path](int) { return serial::MakeSerialPortLine(path); });
    std::uint8_t port = 0;
    if (!bench::OpenAt9600(sio, port)) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    cctalk::Link link{sio, port};

    const bench::PollTimes times = bench::TimeSimplePolls(state, link, 2);
    state.counters["p50_per_line_time_9600"] = times.at(0.50) / kLineTimeMs9600;
}
BENCHMARK(BM_SimplePollOverPty)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2000)
    ->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks<QCoreApplication>(argc, argv);
}
