#include "cli/RunCommand.h"

#include <chrono>
#include <istream>
#include <sstream>
#include <thread>

#include "cli/CliRun.h"
#include "sequences/ControlClient.h"
#include "sequences/Reports.h"
#include "sequences/SequenceReader.h"
#include "sequences/SequenceRunner.h"
#include "serial/PortNaming.h"
#include "serial/SerialPortLine.h"
#include "serial/Sio.h"

namespace cli {

namespace {

bool TakesValue(const std::string& arg) {
    return arg == "--port" || arg == "--baud" || arg == "--format" || arg == "--junit" || arg == "--var" ||
           arg == "--control" || arg == "--assume";
}

int BaudCode(int rate) {
    for (int code = 0; code < 10; ++code)
        if (serial::BaudRateOfCode(code) == rate) return code;
    return -1;
}

}  // namespace

bool IsRunCommand(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (TakesValue(args[i])) {
            ++i;
            continue;
        }
        if (!args[i].empty() && args[i][0] == '-') continue;
        return args[i] == "run";
    }
    return false;
}

std::string RunUsage() {
    return "       cctalk [--port PORT] [--baud RATE] [--crc16] run FILE [--junit OUT.xml] [--format "
           "text|jsonl]\n"
           "              [--var NAME=VALUE]... [--control SOCKET] [--assume yes|no]\n";
}

std::string RunHelp() {
    return "run reads a test sequence (YAML), checks all of it, then runs its test cases and prints one "
           "line\n"
           "per step and 'N passed, M failed'; --junit also writes the results as JUnit XML. --var sets a\n"
           "${NAME} over the file's vars; --control is the virtual bus's control socket for control steps;\n"
           "--assume answers every ask step. Exits 0 when every case passed, 1 when one failed, 2 for a bad\n"
           "file, usage or port (and a port lost mid-run), 130 when interrupted.\n";
}

bool ParseRunCommand(const std::vector<std::string>& args, RunOptions& options, std::string& error) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--crc16") {
            options.crc16 = true;
            continue;
        }
        if (TakesValue(arg)) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            const std::string& value = args[++i];
            if (arg == "--port") {
                options.port = value;
            } else if (arg == "--baud") {
                const bool digits = !value.empty() && value.size() < 8 &&
                                    value.find_first_not_of("0123456789") == std::string::npos;
                const int rate = digits ? std::stoi(value) : -1;
                if (BaudCode(rate) < 0) {
                    error = "unknown baud rate '" + value + "'";
                    return false;
                }
                options.baud = rate;
            } else if (arg == "--format") {
                if (value != "text" && value != "jsonl") {
                    error = "unknown format '" + value + "' (text or jsonl)";
                    return false;
                }
                options.jsonl = value == "jsonl";
            } else if (arg == "--junit") {
                options.junit = value;
            } else if (arg == "--control") {
                options.control = value;
            } else if (arg == "--assume") {
                if (value != "yes" && value != "no") {
                    error = "--assume takes yes or no, not '" + value + "'";
                    return false;
                }
                options.assume = value == "yes";
            } else {
                const std::size_t equals = value.find('=');
                if (equals == std::string::npos || equals == 0) {
                    error = "--var takes NAME=VALUE, not '" + value + "'";
                    return false;
                }
                options.vars[value.substr(0, equals)] = value.substr(equals + 1);
            }
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option '" + arg + "'";
            return false;
        }
        words.push_back(arg);
    }
    if (words.size() < 2) {
        error = "run: missing FILE";
        return false;
    }
    if (words.size() > 2) {
        error = "run takes one FILE, not '" + words[2] + "'";
        return false;
    }
    options.file = words[1];
    return true;
}

int RunSequenceCommand(const RunOptions& options, std::ostream& out, std::ostream& err,
                       const RunEnvironment& env) {
    const sequences::ReadResult read = sequences::ReadSequenceFile(options.file, options.vars);
    if (!read.sequence) {
        err << "cctalk: " << read.error.text() << '\n';
        return 2;
    }
    const sequences::Sequence& sequence = *read.sequence;
    // Everything the run needs from outside is checked before the first byte goes out.
    const std::string controlPath = !options.control.empty() ? options.control : sequence.control.value_or("");
    if (const auto lacking =
            sequences::CheckNeeds(sequence, {!controlPath.empty(), options.assume.has_value() || env.terminal})) {
        err << "cctalk: " << lacking->text() << '\n';
        return 2;
    }
    if (!options.junit.empty()) {
        if (const std::string why = sequences::CheckWritable(options.junit); !why.empty()) {
            err << "cctalk: " << why << '\n';
            return 2;
        }
    }
    const std::string port = options.port.value_or(sequence.port.value_or("COM1"));
    const std::string device = serial::DeviceOfPortArgument(port);
    if (device.empty()) {
        err << "cctalk: unknown port '" << port << "' (COM1..COM11 or a device path)\n";
        return 2;
    }
    sequences::ControlClient controlClient;
    if (sequence.firstControl) {
        if (const std::string why = controlClient.connect(controlPath); !why.empty()) {
            err << "cctalk: " << why << '\n';
            return 2;
        }
    }
    serial::Sio sio([device](int) { return serial::MakeSerialPortLine(device); });
    const std::uint8_t comPort = 0;
    if (!OpenPort(sio, comPort, BaudCode(options.baud.value_or(sequence.baud.value_or(9600))))) {
        err << "cctalk: cannot open serial port " << port;
        if (device != port) err << " (" << device << ")";
        if (const serial::Line* line = sio.line(comPort); line && !line->openFailure().empty())
            err << ": " << line->openFailure();
        err << '\n';
        return 2;
    }
    cctalk::Link link{sio, comPort};
    link.checksum =
        options.crc16 ? cctalk::ChecksumForm::Crc16 : sequence.checksum.value_or(cctalk::ChecksumForm::Sum8);

    const auto started = std::chrono::steady_clock::now();
    sequences::RunHooks hooks;
    hooks.nowMs = [started] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    };
    hooks.sleepMs = [](double ms) {
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
    };
    hooks.stop = env.stop;
    hooks.prompt = [&err](const std::string& text) { err << "prompt: " << text << '\n' << std::flush; };
    hooks.ask = [&](const std::string& question) {
        if (options.assume) {
            err << "ask: " << question << " [y/n] " << (*options.assume ? "y" : "n") << " (assumed)\n"
                << std::flush;
            return *options.assume;
        }
        for (;;) {
            err << "ask: " << question << " [y/n] " << std::flush;
            std::string answer;
            if (!env.answers || !std::getline(*env.answers, answer)) return false;
            if (answer == "y" || answer == "Y" || answer == "yes") return true;
            if (answer == "n" || answer == "N" || answer == "no") return false;
        }
    };
    hooks.control = [&controlClient](const std::string& line, std::string& answer) {
        return controlClient.send(line, answer);
    };
    hooks.portAlive = [&sio, comPort] {
        const serial::Line* line = sio.line(comPort);
        return line && line->isOpen();
    };

    sequences::TextReport text(out);
    sequences::JsonlReport jsonl(out);
    sequences::RunListener* listener = options.jsonl ? static_cast<sequences::RunListener*>(&jsonl) : &text;
    const sequences::RunResult result = sequences::RunSequence(sequence, link, hooks, listener);
    out << (options.jsonl ? sequences::SummaryRecord(result) : sequences::SummaryLine(result)) << '\n';
    out.flush();
    if (result.portLost) err << "cctalk: serial port " << port << " is gone (device unplugged or closed)\n";
    if (result.interrupted) err << "cctalk: interrupted\n";
    if (!options.junit.empty()) {
        if (const std::string why = sequences::WriteJUnit(result, options.junit); !why.empty()) {
            err << "cctalk: " << why << '\n';
            return result.interrupted ? 130 : 2;
        }
    }
    return result.exitCode();
}

int RunRunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const RunEnvironment& env) {
    RunOptions options;
    std::string error;
    if (!ParseRunCommand(args, options, error)) {
        err << "cctalk: " << error << '\n' << "usage:" << RunUsage().substr(6);
        return 2;
    }
    return RunSequenceCommand(options, out, err, env);
}

}  // namespace cli
