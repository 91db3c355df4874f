#include "cli/CliDoctor.h"

#include <chrono>

#include "cli/CliRun.h"
#include "doctor/Doctor.h"
#include "serial/PortNaming.h"
#include "serial/SerialPortLine.h"

namespace cli {

namespace {

bool TakesValue(const std::string& option) {
    for (const char* o :
         {"--port", "--baud", "--address", "--format", "--count", "--timeout-ms", "--capture", "--duration"})
        if (option == o) return true;
    return false;
}

// The code of a rate the serial library knows; -1 for any other.
int CodeOfRate(int rate) {
    for (int code = 0; serial::BaudRateOfCode(code) > 0; ++code)
        if (serial::BaudRateOfCode(code) == rate) return code;
    return -1;
}

}  // namespace

bool IsDoctorCommand(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (TakesValue(args[i])) {
            ++i;
            continue;
        }
        if (args[i].rfind("--", 0) == 0) continue;
        return args[i] == "doctor";
    }
    return false;
}

std::string DoctorUsage() {
    return "usage: cctalk doctor [--port PORT] [--baud RATE|auto] [--address ADDR] [--format text|json]\n";
}

std::string DoctorHelp() {
    return "doctor: checks the port, the adapter, the echo, the rate (RATE first, then the common rates),\n"
           "the checksum form, the timing and address clashes, and says what to do; ADDR (2..255) is polled\n"
           "besides the usual addresses. Exits 0 when nothing failed, 1 when a check failed, 2 on usage\n"
           "errors or a port that cannot be opened or goes away.\n";
}

bool ParseDoctorCommand(const std::vector<std::string>& args, DoctorCommand& command, std::string& error) {
    bool verbSeen = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "doctor" && !verbSeen) {
            verbSeen = true;
            continue;
        }
        if (!TakesValue(arg) || arg == "--count" || arg == "--timeout-ms" || arg == "--capture" ||
            arg == "--duration") {
            error = "doctor does not take '" + arg + "'";
            return false;
        }
        if (i + 1 >= args.size()) {
            error = arg + " needs a value";
            return false;
        }
        const std::string& value = args[++i];
        if (arg == "--port") {
            command.port = value;
        } else if (arg == "--baud") {
            if (value == "auto") {
                command.rate = 9600;
                continue;
            }
            int rate = 0;
            try {
                std::size_t used = 0;
                rate = std::stoi(value, &used);
                if (used != value.size()) rate = 0;
            } catch (...) {
                rate = 0;
            }
            if (CodeOfRate(rate) < 0) {
                error = "unknown rate '" + value +
                        "' (auto, 110, 300, 1200, 2400, 4800, 9600, 19200, 38400, "
                        "57600 or 115200)";
                return false;
            }
            command.rate = rate;
        } else if (arg == "--address") {
            std::uint8_t address = 0;
            if (!ParseByte(value, address) || address < 2) {
                error = "--address takes 2 to 255 (0 reaches every device, 1 is the host's own), not '" +
                        value + "'";
                return false;
            }
            command.address = address;
        } else {
            if (value != "text" && value != "json") {
                error = "--format takes text or json, not '" + value + "'";
                return false;
            }
            command.format = value == "json" ? DoctorCommand::Format::Json : DoctorCommand::Format::Text;
        }
    }
    command.device = serial::DeviceOfPortArgument(command.port);
    if (command.device.empty()) {
        error = "unknown port '" + command.port + "' (COM1..COM11 or a device path)";
        return false;
    }
    return true;
}

int RunDoctorCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    DoctorCommand command;
    std::string error;
    if (!ParseDoctorCommand(args, command, error)) {
        err << "cctalk: " << error << '\n' << DoctorUsage();
        return 2;
    }
    const bool text = command.format == DoctorCommand::Format::Text;
    auto print = [&](const doctor::CheckResult& check) {
        if (!text) return;
        out << doctor::CheckText(check);
        out.flush();
    };

    const std::string device = command.device;
    serial::Sio sio([device](int) { return serial::MakeSerialPortLine(device); });
    std::uint8_t comPort = 0;
    doctor::Report report;
    const std::string named = command.port + (device != command.port ? " (" + device + ")" : "");
    if (!OpenPort(sio, comPort, CodeOfRate(command.rate))) {
        std::string reason;
        if (const serial::Line* line = sio.line(comPort)) reason = line->openFailure();
        report.checks.push_back({"port", doctor::Verdict::Fail,
                                 "cannot open " + named + (reason.empty() ? "" : ": " + reason),
                                 "Name the port the bus interface is on (cctalk ports lists them)."});
        print(report.checks.back());
        if (!text) out << doctor::ReportJson(report) << '\n';
        err << "cctalk: cannot open serial port " << named << (reason.empty() ? "" : ": " + reason) << '\n';
        return 2;
    }
    report.checks.push_back({"port", doctor::Verdict::Ok, "opened " + named, {}});
    print(report.checks.back());

    cctalk::Link link{sio, comPort};
    const auto start = std::chrono::steady_clock::now();
    doctor::Probe probe{
        link, [start] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        }};
    probe.baud = command.rate;
    doctor::DoctorSettings settings;
    settings.device = device;
    settings.sysRoot = command.sysRoot;
    settings.rate = command.rate;
    settings.address = command.address;
    const auto setRate = [&](int rate) { return sio.SioBaud(comPort, CodeOfRate(rate)) == 0; };
    doctor::RunDoctor(probe, settings, setRate, print, report);

    if (text)
        out << doctor::SummaryText(report);
    else
        out << doctor::ReportJson(report) << '\n';
    out.flush();
    if (report.lineGone)
        err << "cctalk: serial port " << named << " is gone (device unplugged or closed); stopped after the "
            << report.checks.size() << " checks above\n";
    return doctor::ExitCode(report);
}

}  // namespace cli
