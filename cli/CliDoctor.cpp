/*
 * Registers the doctor command and runs it: it opens the port, hands the line to the checks in
 * doctor::RunDoctor and writes the findings as text or JSON. The callback only validates options
 * and stores a run function; the port, device and rate are copied when that function is called,
 * after the global options have been read. One report collects the outcome, starting with the port
 * check made here, and the summary, the JSON and the exit code are all drawn from it.
 */
#include "cli/CliDoctor.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <memory>

#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "doctor/Doctor.h"
#include "serial/NativeLine.h"
#include "serial/PortNaming.h"

namespace cli {

void AddDoctorCommand(CLI::App& app, CliContext& context) {
    CLI::App* doctor = AddCommand(
        app, context, "doctor",
        {"cctalk [--port PORT] [--baud RATE|auto] doctor [--address ADDR] [--format text|json]"},
        "doctor checks the port, the adapter, the echo, the rate (RATE first, 9600 for auto, then the\n"
        "common rates), the checksum form, the timing and address clashes, and says what to do; ADDR\n"
        "(2..255) is polled besides the usual addresses. Exits 0 when nothing failed, 1 when a check\n"
        "failed, 2 on usage errors or a port that cannot be opened or goes away.\n");
    // The options write into these strings during the parse, after this function has returned, so
    // they live on the heap and the callback's copies of the pointers keep them alive.
    auto address = std::make_shared<std::string>();
    auto format = std::make_shared<std::string>();
    auto settings = std::make_shared<DoctorCommand>();
    doctor->add_option("--address", *address, "an address 2..255 polled besides the usual ones");
    doctor->add_option("--format", *format, "text or json");
    doctor->callback([&context, address, format, settings] {
        if (!address->empty()) {
            std::uint8_t value = 0;
            if (!ParseByte(*address, value) || value < 2)
                return context.fail(
                    "--address takes 2 to 255 (0 reaches every device, 1 is the host's own), not '" +
                    *address + "'");
            settings->address = value;
        }
        bool json = false;
        if (!ReadFormat(context, *format, false, json)) return;
        settings->format = json ? DoctorCommand::Format::Json : DoctorCommand::Format::Text;
        if (context.crc16) return context.fail("--crc16 does not apply to doctor: it tries both forms");
        // auto starts where ccTalk usually runs; the search goes on from there either way.
        if (context.baud == "auto") context.baud = "9600";
        // The device and baud code are not known yet while the callback runs, so they are read
        // from the context inside run. The context is held by reference and must still exist then.
        context.run = [&context, settings] {
            settings->port = context.port;
            settings->device = context.device;
            settings->rate = serial::BaudRateOfCode(context.baudCode);
            return RunDoctor(*settings, context.out, context.err);
        };
    });
}

int RunDoctor(const DoctorCommand& command, std::ostream& out, std::ostream& err) {
    const bool text = command.format == DoctorCommand::Format::Text;
    // Each check is shown as soon as it is made; with JSON on stdout the lines go to stderr, so that
    // a long check is not waited out in silence and the document still comes whole at the end.
    std::ostream& progress = text ? out : err;
    // Also handed to the doctor below, so its checks appear in the same way as the two port
    // results printed here.
    auto print = [&](const doctor::CheckResult& check) {
        progress << doctor::CheckText(check);
        progress.flush();
    };

    const std::string device = command.device;
    // No encryption layer is needed: --bnv demands --crc16, which this command refuses.
    serial::Sio sio([device](int) { return serial::MakeNativeLine(device); });
    std::uint8_t comPort = 0;
    doctor::Report report;
    // The device is added in brackets only when it differs from the port as given.
    const std::string named = command.port + (device != command.port ? " (" + device + ")" : "");
    if (!OpenPort(sio, comPort, serial::BaudCodeOfRate(command.rate))) {
        const std::string failure = PortFailure(sio, comPort, command.port, device);
        report.checks.push_back({"port", doctor::Verdict::Fail, "cannot open " + failure,
                                 "Name the port the bus interface is on (cctalk ports lists them)."});
        // With JSON the document still goes to out, holding this single failed check, so a reader
        // of stdout gets a report even when the port does not open.
        print(report.checks.back());
        if (!text) out << doctor::ReportJson(report) << '\n';
        err << "cctalk: cannot open serial port " << failure << '\n';
        return 2;
    }
    report.checks.push_back({"port", doctor::Verdict::Ok, "opened " + named, {}});
    print(report.checks.back());

    cctalk::Link link{sio, comPort};
    const auto start = std::chrono::steady_clock::now();
    // The probe's clock gives milliseconds since start, from a steady clock, so a change of the
    // system time cannot distort a measured interval.
    doctor::Probe probe{
        link, [start] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        }};
    // The port was opened at this rate, so the probe and the settings both start from what the
    // line really uses.
    probe.baud = command.rate;
    doctor::DoctorSettings settings;
    settings.device = device;
    settings.sysRoot = command.sysRoot;
    settings.rate = command.rate;
    settings.address = command.address;
    // Changes the rate of the open port; SioBaud returning 0 counts as success. It refers to sio
    // and comPort, so it is valid only within this function.
    const auto setRate = [&](int rate) { return sio.SioBaud(comPort, serial::BaudCodeOfRate(rate)) == 0; };
    doctor::RunDoctor(probe, settings, setRate, print, report);

    if (text)
        out << doctor::SummaryText(report);
    else
        out << doctor::ReportJson(report) << '\n';
    // Flushed before err is written, so that on a shared terminal the message about the checks
    // above really comes below them.
    out.flush();
    if (report.lineGone)
        err << "cctalk: serial port " << named << " is gone (device unplugged or closed); stopped after the "
            << report.checks.size() << " checks above\n";
    return doctor::ExitCode(report);
}

}  // namespace cli
