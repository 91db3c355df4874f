// A simple poll to the virtual bus at 9600 baud through the native line and through the QSerialPort
// line, on the same cctalk-vbus. Reported: each one's median as a multiple of the line's own time;
// the native line's goal is to be no slower than the Qt one.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <functional>
#include <string>

#include "bench/BenchMain.h"
#include "bench/PollTiming.h"
#include "serial/NativeLine.h"
#include "serial/SerialPortLine.h"
#include "vbus/VbusProcess.h"

namespace {

// Ten bytes cross the wire per poll (request and reply; the echo rides along), ten bits a byte.
constexpr double kLineTimeMs9600 = 10 * 10 * 1000.0 / 9600.0;

using MakeLine = std::function<std::unique_ptr<serial::Line>(const std::string&)>;

void PollTheBus(benchmark::State& state, const MakeLine& make) {
    const std::string link = "/tmp/cctalk-vbus-native-bench-" + std::to_string(getpid());
    vbus::VbusProcess bus(CCTALK_VBUS, {"--quiet", "--link", link, "--baud", "9600"});
    if (!bus.started()) {
        state.SkipWithError(bus.error().c_str());
        return;
    }
    serial::Sio sio([&](int) { return make(bus.link()); });
    std::uint8_t port = 0;
    if (!bench::OpenAt9600(sio, port)) {
        state.SkipWithError("cannot open the virtual bus");
        return;
    }
    cctalk::Link line{sio, port};
    const bench::PollTimes times = bench::TimeSimplePolls(state, line, 2);
    state.counters["p50_per_line_time_9600"] = times.at(0.50) / kLineTimeMs9600;
}

void BM_NativeLine(benchmark::State& state) {
    PollTheBus(state, [](const std::string& path) { return serial::MakeNativeLine(path); });
}
void BM_QtLine(benchmark::State& state) {
    PollTheBus(state, [](const std::string& path) { return serial::MakeSerialPortLine(path); });
}
BENCHMARK(BM_NativeLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(3);
BENCHMARK(BM_QtLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks<QCoreApplication>(argc, argv);
}
