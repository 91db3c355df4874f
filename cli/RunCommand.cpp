#include "cli/RunCommand.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <csignal>
#include <iostream>
#include <istream>
#include <memory>
#include <sstream>
#include <thread>

#include "cctalk/EncryptingLine.h"
#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "sequences/Reports.h"
#include "sequences/SequenceReader.h"
#include "sequences/SequenceRunner.h"
#include "serial/NativeLine.h"
#include "serial/PortNaming.h"
#include "serial/Sio.h"
#include "vbus/ControlClient.h"

namespace cli {

void AddRunCommand(CLI::App& app, CliContext& context) {
    CLI::App* run = AddCommand(
        app, context, "run",
        {"cctalk [--port PORT] [--baud RATE] [--crc16] run FILE [--junit OUT.xml] [--format text|jsonl]",
         "      [--var NAME=VALUE]... [--control SOCKET] [--assume yes|no]"},
        "run reads a test sequence (YAML), checks all of it, then runs its test cases and prints one line\n"
        "per step and 'N passed, M failed' (errors and skipped cases counted apart); --junit also writes\n"
        "the results as JUnit XML, even when standard output was closed early. --var sets a ${NAME} over\n"
        "the file's vars; --control is the virtual bus's control socket for control steps; --assume\n"
        "answers every ask step. The file's port, baud and checksum stand where --port, --baud and\n"
        "--crc16 are not given. Exits 0 when every case passed, 1 when one failed, 2 for a bad file,\n"
        "usage or port (and a port lost mid-run), 130 when interrupted.\n");
    auto options = std::make_shared<RunOptions>();
    auto format = std::make_shared<std::string>();
    auto assume = std::make_shared<std::string>();
    auto vars = std::make_shared<std::vector<std::string>>();
    run->add_option("FILE", options->file, "the sequence file");
    run->add_option("--junit", options->junit, "also write the results here as JUnit XML");
    run->add_option("--format", *format, "text or jsonl");
    run->add_option("--var", *vars, "NAME=VALUE, over the file's vars")->take_all()->expected(1);
    run->add_option("--control", options->control, "the virtual bus's control socket");
    run->add_option("--assume", *assume, "yes or no: the answer to every ask step");
    run->callback([&context, options, format, assume, vars] {
        if (options->file.empty()) return context.fail("run: missing FILE");
        context.pinRefused = "run takes no --pin: a sequence enters PINs with its pin steps";
        if (!format->empty() && *format != "text" && *format != "jsonl")
            return context.fail("unknown format '" + *format + "' (text or jsonl)");
        options->jsonl = *format == "jsonl";
        if (!assume->empty() && *assume != "yes" && *assume != "no")
            return context.fail("--assume takes yes or no, not '" + *assume + "'");
        if (!assume->empty()) options->assume = *assume == "yes";
        for (const std::string& var : *vars) {
            const std::size_t equals = var.find('=');
            if (equals == std::string::npos || equals == 0)
                return context.fail("--var takes NAME=VALUE, not '" + var + "'");
            options->vars[var.substr(0, equals)] = var.substr(equals + 1);
        }
        // The port may come from the file, so it is only checked once the file has been read.
        context.usesPort = false;
        context.run = [&context, options] {
        // A reader that stops early (head) closes standard output; the run and its JUnit file
        // go on, the writes to it fail quietly instead of ending the program.
#ifdef SIGPIPE
            if (!options->junit.empty()) std::signal(SIGPIPE, SIG_IGN);
#endif
            if (context.portGiven) options->port = context.port;
            if (context.baudGiven) options->baud = serial::BaudRateOfCode(context.baudCode);
            options->crc16 = context.crc16;
            options->bnv = context.bnvCode;
            RunEnvironment env{[&context] { return context.stopRequested(); }, isatty(STDIN_FILENO) != 0,
                               &std::cin};
            return RunSequenceCommand(*options, context.out, context.err, env);
        };
    });
}

int RunSequenceCommand(const RunOptions& options, std::ostream& out, std::ostream& err,
                       const RunEnvironment& env) {
    if (const std::string why = ReadProblem(options.file); !why.empty()) {
        err << "cctalk: " << why << '\n';
        return 2;
    }
    const sequences::ReadResult read = sequences::ReadSequenceFile(options.file, options.vars);
    if (!read.sequence) {
        err << "cctalk: " << read.error.text() << '\n';
        return 2;
    }
    const sequences::Sequence& sequence = *read.sequence;
    // Everything the run needs from outside is checked before the first byte goes out.
    const std::string controlPath =
        !options.control.empty() ? options.control : sequence.control.value_or("");
    if (const auto lacking = sequences::CheckNeeds(
            sequence, {!controlPath.empty(), options.assume.has_value() || env.terminal})) {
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
    const std::unique_ptr<vbus::ControlChannel> controlClient = vbus::MakeControlClient();
    if (sequence.firstControl) {
        if (const std::string why = controlClient->connect(controlPath); !why.empty()) {
            err << "cctalk: " << why << '\n';
            return 2;
        }
    }
    serial::LineFactory lines = [device](int) { return serial::MakeNativeLine(device); };
    const auto form =
        options.crc16 ? cctalk::ChecksumForm::Crc16 : sequence.checksum.value_or(cctalk::ChecksumForm::Sum8);
    if ((options.bnv || !sequence.codes.empty()) && form != cctalk::ChecksumForm::Crc16) {
        err << "cctalk: bnv needs the CRC-16 form (checksum: crc16 or --crc16): packet encryption uses no "
               "other\n";
        return 2;
    }
    if (options.bnv)
        lines = cctalk::EncryptingLineFactory(std::move(lines), *options.bnv);
    else if (!sequence.codes.empty())
        lines = cctalk::EncryptingLineFactory(std::move(lines), sequence.codes);
    serial::Sio sio(std::move(lines));
    const std::uint8_t comPort = 0;
    if (!OpenPort(sio, comPort,
                  serial::BaudCodeOfRate(options.baud.value_or(sequence.baud.value_or(9600))))) {
        err << "cctalk: cannot open serial port " << PortFailure(sio, comPort, port, device) << '\n';
        return 2;
    }
    cctalk::Link link{sio, comPort};
    link.checksum = form;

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
        return controlClient->send(line, answer, 5000);
    };
    hooks.portAlive = [&sio, &link] { return sio.isOpen(link.comPort); };
    hooks.baudRate = options.baud.value_or(sequence.baud.value_or(9600));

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

}  // namespace cli
