// cctalk doctor's whole run against cctalk-vbus: a healthy bus at 9600 (the default devices, and one
// device alone) and a silent bus, where the baud search tries every common rate. Reported: the
// seconds it takes and their ratio to the line's own time for the frames it sent and the answers
// that came back (ten bits a byte at the rate each went out; the echo shares the request's time).
// A plain program rather than a Google Benchmark, so that it needs no more than the doctor, the
// serial line and the virtual bus: bench/doctor_time [BUS...], BUS being default, one or silent.
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchLine.h"
#include "doctor/Doctor.h"
#include "serial/SerialPortLine.h"
#include "vbus/VbusProcess.h"

namespace {

struct Run {
    double seconds = 0, lineSeconds = 0;
    int frames = 0, devices = 0, exitCode = -1;
    std::string error;
};

Run RunDoctorOn(const std::string& kind) {
    Run run;
    const std::string link = "/tmp/cctalk-vbus-doctor-time-" + std::to_string(getpid());
    std::vector<std::string> args{"--quiet", "--link", link};
    if (kind == "one") args.insert(args.end(), {"--only", "--device", "coin:2"});
    if (kind == "silent") args.push_back("--only");
    vbus::VbusProcess bus(CCTALK_VBUS, args);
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
    doctor::Probe probe{
        line, [start] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        }};
    doctor::DoctorSettings settings;
    settings.device = bus.link();
    doctor::Report report;
    doctor::RunDoctor(
        probe, settings, [&](int rate) { return sio.SioBaud(port, serial::BaudCodeOfRate(rate)) == 0; },
        nullptr, report);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    run.seconds = took.count();
    run.lineSeconds = report.wireMs / 1000.0;
    run.frames = report.framesSent;
    run.devices = static_cast<int>(report.devices.size());
    run.exitCode = doctor::ExitCode(report);
    bus.stop();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> kinds(argv + 1, argv + argc);
    if (kinds.empty()) kinds = {"default", "one", "silent"};
    for (const std::string& kind : kinds) {
        const Run r = RunDoctorOn(kind);
        if (!r.error.empty()) {
            std::fprintf(stderr, "%s: %s\n", kind.c_str(), r.error.c_str());
            return 1;
        }
        std::printf("%-8s seconds %.2f  line_seconds %.3f  ratio %.1f  frames %d  devices %d  exit %d\n",
                    kind.c_str(), r.seconds, r.lineSeconds, r.seconds / r.lineSeconds, r.frames, r.devices,
                    r.exitCode);
    }
    return 0;
}
