#include "cli/TrafficCommands.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>

#include "capture/Capture.h"
#include "capture/TrafficFormat.h"
#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "cli/DeviceText.h"
#include "cli/PcapWriter.h"
#include "serial/NativeLine.h"
#include "serial/Sio.h"

namespace cli {

namespace {

// The --format of monitor and decode: text or jsonl.
bool ReadTrafficFormat(CliContext& context, const std::string& text, TrafficCommand::Format& format) {
    bool jsonl = false;
    if (!ReadFormat(context, text, true, jsonl)) return false;
    format = jsonl ? TrafficCommand::Format::Jsonl : TrafficCommand::Format::Text;
    return true;
}

// The local wall-clock time, so a gone port can be matched with other logs of the machine.
std::string ClockText(std::chrono::system_clock::time_point at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

void WritePcap(const std::vector<cctalk::DecodedFrame>& frames, PcapWriter& pcap) {
    for (const cctalk::DecodedFrame& f : frames) pcap.write(f);
}

}  // namespace

void AddMonitorCommand(CLI::App& app, CliContext& context) {
    CLI::App* monitor = AddCommand(
        app, context, "monitor",
        {"cctalk [--port PORT] [--baud RATE] monitor [--format text|jsonl] [--duration S] [--capture FILE]",
         "       [--pcap OUT]"},
        "monitor listens without sending and prints each decoded frame (--format text or jsonl) until\n"
        "Ctrl+C or --duration seconds, then exits 0 (1 when the port goes away, said on stderr with the\n"
        "time); --capture FILE also records every byte with its time, --pcap OUT the records for\n"
        "Wireshark (link type USER0, read by the cctalk.lua dissector).\n");
    auto format = std::make_shared<std::string>();
    auto duration = std::make_shared<std::string>();
    monitor->add_option("--format", *format, "text or jsonl (one JSON record a line)");
    monitor->add_option("--duration", *duration, "seconds to listen; until Ctrl+C without it");
    monitor->add_option("--capture", context.traffic.capture, "also record every byte with its time here");
    monitor->add_option("--pcap", context.traffic.pcap, "also write the records here for Wireshark");
    monitor->callback([&context, format, duration] {
        TrafficCommand& command = context.traffic;
        command.kind = TrafficCommand::Kind::Monitor;
        if (!ReadTrafficFormat(context, *format, command.format)) return;
        if (!duration->empty()) {
            char* end = nullptr;
            command.durationS = std::strtod(duration->c_str(), &end);
            if (*end != '\0' || !(command.durationS > 0) || command.durationS > 1e7)
                return context.fail("--duration takes seconds above 0, not '" + *duration + "'");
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
        AddCommand(app, context, "decode", {"cctalk decode FILE [--format text|jsonl] [--pcap OUT]"},
                   "decode prints a capture's frames as the live run did; a damaged or foreign file "
                   "exits 2.\n--pcap OUT writes the records for Wireshark too, whole or not at all.\n");
    auto words = std::make_shared<std::vector<std::string>>();
    auto format = std::make_shared<std::string>();
    decode->add_option("FILE", *words, "a capture written by monitor --capture");
    decode->add_option("--format", *format, "text or jsonl (one JSON record a line)");
    decode->add_option("--pcap", context.traffic.pcap, "also write the records here for Wireshark");
    decode->callback([&app, &context, words, format] {
        TrafficCommand& command = context.traffic;
        command.kind = TrafficCommand::Kind::Decode;
        context.usesPort = false;
        if (!ReadTrafficFormat(context, *format, command.format)) return;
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

std::string DecodeCapture(std::istream& in, TrafficCommand::Format format, std::ostream& out,
                          PcapWriter* pcap) {
    cctalk::CaptureReader reader(in);
    cctalk::TrafficDecoder decoder;
    std::vector<cctalk::DecodedFrame> frames;
    std::vector<std::uint8_t> bytes;
    double timeMs = 0;
    while (reader.next(timeMs, bytes)) {
        decoder.feed(timeMs, bytes.data(), bytes.size(), frames);
        WriteFrames(frames, format, out);
        if (pcap) WritePcap(frames, *pcap);
        frames.clear();
    }
    if (!reader.error().empty()) return reader.error();
    decoder.finish(reader.endMs(), frames);
    WriteFrames(frames, format, out);
    if (pcap) WritePcap(frames, *pcap);
    return {};
}

namespace {

int RunDecode(const TrafficCommand& command, std::ostream& out, std::ostream& err) {
    std::ifstream in(command.file, std::ios::binary);
    if (const std::string why = ReadProblem(command.file); !why.empty() || !in) {
        err << "cctalk: " << (why.empty() ? "cannot read " + command.file : why) << '\n';
        return 2;
    }
    PcapWriter pcap;
    std::string error;
    if (!command.pcap.empty() && !pcap.open(command.pcap, true, 0, error)) {
        err << "cctalk: " << error << '\n';
        return 2;
    }
    error = DecodeCapture(in, command.format, out, command.pcap.empty() ? nullptr : &pcap);
    out.flush();
    if (!error.empty()) {
        // The pcap of a damaged capture is dropped whole rather than left looking complete.
        pcap.discard();
        err << "cctalk: " << command.file << ": " << error << '\n';
        return 2;
    }
    if (!pcap.commit(error)) {
        err << "cctalk: " << error << '\n';
        return 2;
    }
    return 0;
}

int RunMonitor(const TrafficCommand& command, std::ostream& out, std::ostream& err,
               const std::function<bool()>& stop) {
    const std::string device = command.device;
    serial::Sio sio([device](int) { return serial::MakeNativeLine(device); });
    const int port = 0;
    if (!OpenPort(sio, port, command.baudCode)) {
        err << "cctalk: cannot open serial port " << PortFailure(sio, port, command.port, device) << '\n';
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
    PcapWriter pcap;
    if (!command.pcap.empty()) {
        std::string error;
        // Written as it comes and flushed with the capture, so a run cut short still leaves a pcap.
        const auto wallUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        if (!pcap.open(command.pcap, false, wallUs, error)) {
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
    bool portGone = false;
    for (;;) {
        sio.SioWaitRx(port, 10);
        t = now();
        if (stop() || (endMs >= 0 && t >= endMs)) break;
        // A line closes itself when its device goes away (an unplugged adapter, a killed bus);
        // listening on would only ever hear silence.
        if (!sio.isOpen(port)) {
            portGone = true;
            break;
        }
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
            WritePcap(frames, pcap);
            frames.clear();
        }
        if (t - lastFlushMs > 1000) {
            if (capture.isOpen()) capture.flush();
            pcap.flush();
            lastFlushMs = t;
        }
    }
    decoder.finish(t, frames);
    WriteFrames(frames, command.format, out);
    WritePcap(frames, pcap);
    out.flush();
    // The capture is closed whatever becomes of the pcap file, so it keeps its end record.
    const bool captureWhole = !capture.isOpen() || capture.close(t);
    std::string pcapError;
    if (!pcap.commit(pcapError)) {
        err << "cctalk: " << pcapError << '\n';
        return 1;
    }
    if (!captureWhole) {
        err << "cctalk: the capture " << command.capture << " could not be written whole\n";
        return 1;
    }
    if (portGone) {
        err << "cctalk: serial port " << command.port << " is gone (device unplugged or closed) after "
            << Seconds(t / 1000.0) << " s of monitoring, at " << ClockText(std::chrono::system_clock::now())
            << '\n';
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
