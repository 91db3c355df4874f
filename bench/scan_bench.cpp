// A full sweep (every address 2..255, both checksum forms, then the identity of each device found)
// against cctalk-vbus at 9600 baud with three devices, one of them in the CRC-16 form. Reported:
// the seconds it takes and their ratio to the line's own time for the bytes that crossed it
// (every request and every answer, ten bits a byte; the echo shares the request's time).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/PollTiming.h"
#include "cctalk/BusScan.h"
#include "serial/SerialPortLine.h"
#include "vbus/VbusProcess.h"

namespace {

constexpr int kBaud = 9600;

// Argument: the wait at each address in ms.
void BM_FullSweepAt9600(benchmark::State& state) {
    const std::string link = "/tmp/cctalk-vbus-scan-bench-" + std::to_string(getpid());
    vbus::VbusProcess bus(CCTALK_VBUS,
                          {"--quiet", "--link", link, "--baud", std::to_string(kBaud), "--only", "--device",
                           "hopper:3", "--device", "coin:10", "--device", "bill:40:crc16"});
    if (!bus.started()) {
        state.SkipWithError(bus.error().c_str());
        return;
    }
    serial::Sio sio([&](int) { return serial::MakeSerialPortLine(bus.link()); });
    std::uint8_t port = 0;
    if (!bench::OpenAt9600(sio, port)) {
        state.SkipWithError("cannot open the virtual bus");
        return;
    }
    cctalk::Link line{sio, port};
    cctalk::ScanSettings settings;
    settings.sweep = true;
    settings.sweepTimeoutMs = static_cast<int>(state.range(0));

    double seconds = 0, lineSeconds = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const cctalk::ScanResult result = cctalk::ScanBus(line, settings);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        seconds = took.count();
        lineSeconds = result.bytesOnLine * 10.0 / kBaud;
        found = result.devices.size();
        state.counters["frames"] = result.framesSent;
    }
    state.counters["seconds"] = seconds;
    state.counters["line_seconds"] = lineSeconds;
    state.counters["ratio"] = seconds / lineSeconds;
    state.counters["devices_found"] = static_cast<double>(found);
    bus.stop();
}
BENCHMARK(BM_FullSweepAt9600)
    ->ArgName("timeout_ms")
    ->Arg(cctalk::kDefaultSweepTimeoutMs)
    ->Arg(5)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks<QCoreApplication>(argc, argv);
}
