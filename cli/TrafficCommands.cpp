#include "cli/TrafficCommands.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "cctalk/Capture.h"
#include "cctalk/TrafficFormat.h"
#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "serial/SerialPortLine.h"
#include "serial/Sio.h"

namespace cli {

bool IsTrafficCommand(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--port" || args[i] == "--baud" || args[i] == "--format" || args[i] == "--duration" ||
            args[i] == "--capture") {
            ++i;
            continue;
        }
        if (!args[i].empty() && args[i][0] == '-') continue;
        return args[i] == "monitor" || args[i] == "decode";
    }
    return false;
}

namespace {

// The --format of monitor and decode; the error line when it is neither.
std::string ReadFormat(const std::string& text, TrafficCommand::Format& format) {
    if (text.empty() || text == "text") {
        format = TrafficCommand::Format::Text;
    } else if (text == "jsonl") {
        format = TrafficCommand::Format::Jsonl;
    } else {
        return "--format takes text or jsonl, not '" + text + "'";
    }
    return {};
}

}  // namespace

void AddMonitorCommand(CLI::App& app, CliContext& context) {
    CLI::App* monitor = AddCommand(
        app, context, "monitor",
        {"cctalk [--port PORT] [--baud RATE] monitor [--format text|jsonl] [--duration S] [--capture FILE]"},
        "monitor listens without sending and prints each decoded frame (--format text or jsonl) until\n"
        "Ctrl+C or --duration seconds, then exits 0; --capture FILE also records every byte with its\n"
        "time.\n");
    auto format = std::make_shared<std::string>();
    auto duration = std::make_shared<std::string>();
    monitor->add_option("--format", *format, "text or jsonl (one JSON record a line)");
    monitor->add_option("--duration", *duration, "seconds to listen; until Ctrl+C without it");
    monitor->add_option("--capture", context.traffic.capture, "also record every byte with its time here");
    monitor->callback([&context, format, duration] {
        TrafficCommand& command = context.traffic;
        command.kind = TrafficCommand::Kind::Monitor;
        if (const std::string error = ReadFormat(*format, command.format); !error.empty())
            return context.fail(error);
        if (!duration->empty()) {
            char* end = nullptr;
            command.durationS = std::strtod(duration->c_str(), &end);
            if (*end != '\0' || !(command.durationS > 0) || command.durationS > 1e7)
                return context.fail("--duration needs a number of seconds above 0, not '" + *duration + "'");
        }
        if (context.crc16) return context.fail("--crc16 does not apply to monitor: it only listens");
        context.run = [&context] {
            return RunTrafficCommand(context.traffic, context.out, context.err,
                                     [&context] { return context.stopRequested(); });
        };
    });
}

void AddDecodeCommand(CLI::App& app, CliContext& context) {
    CLI::App* decode =
        AddCommand(app, context, "decode", {"cctalk decode FILE [--format text|jsonl]"},
                   "decode prints a capture's frames as the live run did; a damaged or foreign file "
                   "exits 2.\n");
    auto words = std::make_shared<std::vector<std::string>>();
    auto format = std::make_shared<std::string>();
    decode->add_option("FILE", *words, "a capture written by monitor --capture");
    decode->add_option("--format", *format, "text or jsonl (one JSON record a line)");
    decode->callback([&app, &context, words, format] {
        TrafficCommand& command = context.traffic;
        command.kind = TrafficCommand::Kind::Decode;
        context.usesPort = false;
        if (const std::string error = ReadFormat(*format, command.format); !error.empty())
            return context.fail(error);
        if (words->size() != 1)
            return context.fail(words->empty() ? "decode: missing FILE"
                                               : "decode takes one FILE, not '" + (*words)[1] + "'");
        command.file = words->front();
        if (app.get_option("--port")->count() > 0 || app.get_option("--baud")->count() > 0 || context.crc16)
            return context.fail(
                "decode reads a file: --port, --baud, --duration and --capture belong to monitor");
        context.run = [&context] {
            return RunTrafficCommand(context.traffic, context.out, context.err, [] { return false; });
        };
    });
}

void WriteFrames(const std::vector<cctalk::DecodedFrame>& frames, TrafficCommand::Format format,
                 std::ostream& out) {
    for (const cctalk::DecodedFrame& f : frames)
        out << (format == TrafficCommand::Format::Text ? cctalk::FormatText(f) : cctalk::FormatJson(f))
            << '\n';
}

std::string DecodeCapture(std::istream& in, TrafficCommand::Format format, std::ostream& out) {
    cctalk::CaptureReader reader(in);
    cctalk::TrafficDecoder decoder;
    std::vector<cctalk::DecodedFrame> frames;
    std::vector<std::uint8_t> bytes;
    double timeMs = 0;
    while (reader.next(timeMs, bytes)) {
        decoder.feed(timeMs, bytes.data(), bytes.size(), frames);
        WriteFrames(frames, format, out);
        frames.clear();
    }
    if (!reader.error().empty()) return reader.error();
    decoder.finish(reader.endMs(), frames);
    WriteFrames(frames, format, out);
    return {};
}

namespace {

int RunDecode(const TrafficCommand& command, std::ostream& out, std::ostream& err) {
    std::ifstream in(command.file, std::ios::binary);
    if (!in) {
        err << "cctalk: cannot read " << command.file << '\n';
        return 2;
    }
    const std::string error = DecodeCapture(in, command.format, out);
    out.flush();
    if (!error.empty()) {
        err << "cctalk: " << command.file << ": " << error << '\n';
        return 2;
    }
    return 0;
}

int RunMonitor(const TrafficCommand& command, std::ostream& out, std::ostream& err,
               const std::function<bool()>& stop) {
    const std::string device = command.device;
    serial::Sio sio([device](int) { return serial::MakeSerialPortLine(device); });
    const int port = 0;
    if (!OpenPort(sio, port, command.baudCode)) {
        err << "cctalk: cannot open serial port " << command.port;
        if (device != command.port) err << " (" << device << ")";
        err << '\n';
        return 2;
    }
    cctalk::CaptureWriter capture;
    if (!command.capture.empty()) {
        std::string error;
        if (!capture.open(command.capture,
                          static_cast<std::uint32_t>(serial::BaudRateOfCode(command.baudCode)), error)) {
            err << "cctalk: " << error << '\n';
            return 2;
        }
    }
    // Whatever waited before the monitor started is not part of what it heard.
    sio.SioRxClear(port);

    const auto start = std::chrono::steady_clock::now();
    // Times are kept as the capture keeps them, so decoding the capture repeats this run exactly.
    auto now = [&start] {
        return cctalk::CaptureTimeMs(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    };
    const double endMs = command.durationS > 0 ? command.durationS * 1000.0 : -1;
    cctalk::TrafficDecoder decoder;
    std::vector<cctalk::DecodedFrame> frames;
    std::vector<std::uint8_t> bytes;
    double lastFlushMs = 0;
    double t = 0;
    for (;;) {
        sio.SioWaitRx(port, 10);
        t = now();
        if (stop() || (endMs >= 0 && t >= endMs)) break;
        bytes.clear();
        // Bounded, so a line that never stops still lets the clock and the stop request be seen.
        for (int b, n = 0; n < 65536 && (b = sio.SioGetc(port)) >= 0; ++n)
            bytes.push_back(static_cast<std::uint8_t>(b));
        if (bytes.empty()) {
            decoder.advance(t, frames);
        } else {
            if (capture.isOpen()) capture.write(t, bytes.data(), bytes.size());
            decoder.feed(t, bytes.data(), bytes.size(), frames);
        }
        if (!frames.empty()) {
            WriteFrames(frames, command.format, out);
            out.flush();
            frames.clear();
        }
        if (capture.isOpen() && t - lastFlushMs > 1000) {
            capture.flush();
            lastFlushMs = t;
        }
    }
    decoder.finish(t, frames);
    WriteFrames(frames, command.format, out);
    out.flush();
    if (capture.isOpen() && !capture.close(t)) {
        err << "cctalk: the capture " << command.capture << " could not be written whole\n";
        return 1;
    }
    return 0;
}

}  // namespace

int RunTrafficCommand(const TrafficCommand& command, std::ostream& out, std::ostream& err,
                      const std::function<bool()>& stop) {
    return command.kind == TrafficCommand::Kind::Decode ? RunDecode(command, out, err)
                                                        : RunMonitor(command, out, err, stop);
}

}  // namespace cli
