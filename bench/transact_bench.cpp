// A simple poll through Transact over a real pseudo-terminal, against a device that echoes and
// answers at once. The wait after an empty read must wake on the byte: were it to sleep out its
// 10 ms, every poll would cost at least that.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "cctalk/Commands.h"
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
    if (sio.SioReset(port, 1024, 1024) < 0) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    sio.SioBaud(port, 5);
    sio.SioParms(port, 0, 0, 8);
    cctalk::Link link{sio, port};

    std::vector<double> ms;
    int failures = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::uint16_t status = cctalk::CmdSimplePoll(link, 2);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count() / 1000.0);
        ms.push_back(took.count());
        if (status != cctalk::lsAck) ++failures;
    }
    std::sort(ms.begin(), ms.end());
    auto at = [&](double p) {
        return ms[std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(p * ms.size()))) - 1];
    };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = ms.back();
    state.counters["p50_per_line_time_9600"] = at(0.50) / kLineTimeMs9600;
    state.counters["failures"] = failures;
}
BENCHMARK(BM_SimplePollOverPty)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2000)
    ->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the serial line lives on an application's thread
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
