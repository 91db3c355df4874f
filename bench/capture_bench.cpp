// Captures travelling to other tools, as multiples of the line's own time:
// - decoding with the pcap written beside it, against decoding alone, over a stream at 115200 baud
//   (goal: pcap keeps the decoder's pace, at least 1000x the line rate);
// - importing a Saleae Logic 2 CSV of 10 minutes of a busy 9600 baud line into a capture
//   (goal: at least 100x the line rate), and a sigrok .sr recording through the real sigrok-cli.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "bench/BenchFrames.h"
#include "bench/BenchMain.h"
#include "capture/LogicImport.h"
#include "capture/TrafficDecoder.h"
#include "cli/LogicAnalyserImport.h"
#include "cli/PcapWriter.h"

namespace {

constexpr double kByteMs115200 = 10.0 / 115.2;

// A working bus: polls and ACKs, text replies, NAKs, to and from nine devices.
std::vector<std::uint8_t> Stream(std::size_t n) {
    std::vector<std::uint8_t> bytes;
    const std::vector<std::uint8_t> text{'C', 'o', 'i', 'n', ' ', 'A', 'c', 'c'};
    for (std::size_t i = 0; bytes.size() < n; ++i) {
        const auto device = static_cast<std::uint8_t>(2 + i % 9);
        std::vector<std::uint8_t> a = bench::Frame(device, 1, i % 2 ? 245 : 254, {});
        std::vector<std::uint8_t> b =
            bench::Frame(1, device, i % 7 == 0 ? 5 : 0, i % 2 ? text : std::vector<std::uint8_t>{});
        bytes.insert(bytes.end(), a.begin(), a.end());
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    return bytes;
}

std::string Temp(const char* name) {
    return "/tmp/cctalk_capture_bench_" + std::to_string(getpid()) + name;
}

void Decode(const std::vector<std::uint8_t>& bytes, cli::PcapWriter* pcap) {
    cctalk::TrafficDecoder decoder;
    std::vector<cctalk::DecodedFrame> frames;
    for (std::size_t at = 0; at < bytes.size(); at += 64) {
        const std::size_t n = std::min<std::size_t>(64, bytes.size() - at);
        decoder.feed(static_cast<double>(at) * kByteMs115200, bytes.data() + at, n, frames);
        if (pcap)
            for (const auto& f : frames) pcap->write(f);
        frames.clear();
    }
}

void Run(benchmark::State& state, bool withPcap) {
    const std::vector<std::uint8_t> bytes = Stream(1 << 20);
    const std::string path = Temp(".pcap");
    for (auto _ : state) {
        cli::PcapWriter pcap;
        std::string error;
        if (withPcap && !pcap.open(path, false, 0, error)) state.SkipWithError(error.c_str());
        Decode(bytes, withPcap ? &pcap : nullptr);
        if (withPcap && !pcap.commit(error)) state.SkipWithError(error.c_str());
    }
    std::remove(path.c_str());
    state.counters["x_line_rate"] = benchmark::Counter(static_cast<double>(bytes.size()) / 11520.0,
                                                       benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DecodeOnly(benchmark::State& state) {
    Run(state, false);
}
void BM_DecodeWithPcap(benchmark::State& state) {
    Run(state, true);
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWithPcap)->Unit(benchmark::kMillisecond);

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Ten minutes of a 9600 baud line with no pause between bytes, as Logic 2 exports it.
void SaleaeTenMinutes() {
    const double lineSeconds = 600;
    const std::size_t count = static_cast<std::size_t>(lineSeconds * 960);
    const std::vector<std::uint8_t> bytes = Stream(count);
    const std::string csv = Temp(".csv"), cap = Temp(".cap");
    {
        std::ofstream out(csv);
        out << "name,type,start_time,duration,data,error\n";
        char row[96];
        for (std::size_t i = 0; i < count; ++i) {
            std::snprintf(row, sizeof row, "\"Async Serial\",\"data\",%.9f,0.000937500,0x%02X,\n", i / 960.0,
                          bytes[i]);
            out << row;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    std::ifstream in(csv);
    const cctalk::LogicImport imported = cctalk::ReadSaleaeCsv(in);
    std::string error;
    const bool written =
        imported.error.empty() && cctalk::WriteImportedCapture(imported.bytes, 9600, cap, error);
    const double took = Seconds(start);
    std::printf("saleae csv, 10 min at 9600 baud (%zu bytes): %.3f s, %.0fx the line rate%s\n", count, took,
                lineSeconds / took, written ? "" : " (FAILED)");
    std::remove(csv.c_str());
    std::remove(cap.c_str());
}

// A sigrok recording of lineSeconds of a busy 9600 baud line at 10 samples a bit, made from a
// synthesised waveform and imported through sigrok-cli.
void SigrokRecording(double lineSeconds) {
    const std::size_t count = static_cast<std::size_t>(lineSeconds * 960);
    const std::vector<std::uint8_t> bytes = Stream(count);
    const std::string bin = Temp(".bin"), sr = Temp(".sr"), cap = Temp("_sr.cap");
    {
        std::string samples;
        samples.reserve(count * 100);
        for (std::size_t i = 0; i < count; ++i)
            for (int bit = 0; bit < 10; ++bit) {
                const int level = bit == 0 ? 0 : bit == 9 ? 1 : (bytes[i] >> (bit - 1)) & 1;
                samples.append(10, static_cast<char>(level));
            }
        std::ofstream(bin, std::ios::binary) << samples;
    }
    const std::string make = "sigrok-cli -I binary:numchannels=1:samplerate=96000 -i " + bin + " -o " + sr;
    if (std::system(make.c_str()) != 0) {
        std::printf("sigrok: cannot make the recording (is sigrok-cli installed?)\n");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    const cctalk::LogicImport imported = cli::ImportSigrok(sr, "0", 9600);
    std::string error;
    const bool written =
        imported.error.empty() && cctalk::WriteImportedCapture(imported.bytes, 9600, cap, error);
    const double took = Seconds(start);
    std::printf("sigrok .sr, %.0f s at 9600 baud (%zu bytes): %.3f s, %.1fx the line rate%s\n", lineSeconds,
                imported.bytes.size(), took, lineSeconds / took, written ? "" : " (FAILED)");
    for (const auto& p : {bin, sr, cap}) std::remove(p.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const int code = bench::RunBenchmarks<QCoreApplication>(argc, argv);
    SaleaeTenMinutes();
    SigrokRecording(10);
    SigrokRecording(60);
    return code;
}
