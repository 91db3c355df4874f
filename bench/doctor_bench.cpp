// cctalk doctor's whole run against cctalk-vbus: a healthy bus at 9600 (the default devices, and one
// device alone) and a silent bus, where the baud search tries every common rate. Reported: the
// seconds it takes and their ratio to the line's own time for the frames it sent and the answers
// that came back (ten bits a byte at the rate each went out; the echo shares the request's time).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "doctor/Doctor.h"
#include "serial/SerialPortLine.h"
#include "vbus/VbusProcess.h"

namespace {

// Argument: 0 the default bus, 1 one coin acceptor alone, 2 no device at all.
void BM_DoctorRun(benchmark::State& state) {
    const std::string link = "/tmp/cctalk-vbus-doctor-bench-" + std::to_string(getpid());
    std::vector<std::string> args{"--quiet", "--link", link};
    if (state.range(0) == 1) args.insert(args.end(), {"--only", "--device", "coin:2"});
    if (state.range(0) == 2) args.push_back("--only");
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
    sio.SioBaud(port, 5);
    sio.SioParms(port, 0, 0, 8);
    cctalk::Link line{sio, port};
    auto rateCode = [](int rate) {
        for (int code = 0; serial::BaudRateOfCode(code) > 0; ++code)
            if (serial::BaudRateOfCode(code) == rate) return code;
        return -1;
    };

    double seconds = 0, lineSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        doctor::Probe probe{
            line, [start] {
                return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            }};
        doctor::DoctorSettings settings;
        settings.device = bus.link();
        doctor::Report report;
        doctor::RunDoctor(
            probe, settings, [&](int rate) { return sio.SioBaud(port, rateCode(rate)) == 0; }, nullptr,
            report);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        seconds = took.count();
        lineSeconds = report.wireMs / 1000.0;
        state.counters["frames"] = report.framesSent;
        state.counters["devices_found"] = static_cast<double>(report.devices.size());
        state.counters["exit_code"] = doctor::ExitCode(report);
    }
    state.counters["seconds"] = seconds;
    state.counters["line_seconds"] = lineSeconds;
    state.counters["ratio"] = seconds / lineSeconds;
    bus.stop();
}
BENCHMARK(BM_DoctorRun)
    ->ArgName("bus")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks<QCoreApplication>(argc, argv);
}
