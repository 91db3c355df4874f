// The shared traffic decoder's throughput as a multiple of what a 115200 baud line can carry
// (11 520 bytes a second; goal at least 1000x), and its memory over a stream of 10^7 bytes
// (goal: flat). Streams: a working bus (polls, ACKs, text replies, long data frames), the same
// with a byte lost now and then on a line that never falls quiet, and noise.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchFrames.h"
#include "bench/BenchMain.h"
#include "bench/ResidentMemory.h"
#include "capture/TrafficDecoder.h"
#include "capture/TrafficFormat.h"

namespace {

constexpr double kLineBytesPerSecond = 11520.0;
constexpr double kByteMs = 10.0 / 115.2;  // one byte at 115200 baud

using bench::Frame;

// About n bytes of a working bus. lossEvery > 0 drops one byte in that many; noise makes every
// byte random.
std::vector<std::uint8_t> Stream(std::size_t n, int lossEvery, bool noise) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(n + 300);
    const std::vector<std::uint8_t> text{'C', 'o', 'i', 'n', ' ', 'A', 'c', 'c', 'e', 'p', 't', 'o', 'r'};
    std::vector<std::uint8_t> block(32);
    for (std::size_t i = 0; bytes.size() < n; ++i) {
        const std::uint8_t device = static_cast<std::uint8_t>(2 + i % 9);
        std::vector<std::uint8_t> a, b;
        switch (i % 4) {
            case 0:
                a = Frame(device, 1, 254, {});
                b = Frame(1, device, 0, {});
                break;
            case 1:
                a = Frame(device, 1, 245, {});
                b = Frame(1, device, 0, text);
                break;
            case 2:
                a = Frame(device, 1, 215, {0, static_cast<std::uint8_t>(i), 32});
                for (auto& x : block) x = static_cast<std::uint8_t>(random());
                b = Frame(1, device, 0, block);
                break;
            default:
                a = Frame(device, 1, 229, {});
                b = Frame(1, device, 5, {});
                break;
        }
        bytes.insert(bytes.end(), a.begin(), a.end());
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    if (noise) {
        for (auto& x : bytes) x = static_cast<std::uint8_t>(random());
    } else if (lossEvery > 0) {
        std::vector<std::uint8_t> kept;
        kept.reserve(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (random() % static_cast<unsigned>(lossEvery) != 0) kept.push_back(bytes[i]);
        bytes.swap(kept);
    }
    return bytes;
}

// Decodes the stream in reads of 64 bytes, each byte at its time on a 115200 line, records
// formatted as text and dropped as a monitor would after printing them.
std::size_t DecodeAll(const std::vector<std::uint8_t>& bytes, std::size_t& records) {
    cctalk::TrafficDecoder decoder;
    std::vector<cctalk::DecodedFrame> frames;
    std::size_t chars = 0;
    for (std::size_t at = 0; at < bytes.size(); at += 64) {
        const std::size_t n = std::min<std::size_t>(64, bytes.size() - at);
        decoder.feed(static_cast<double>(at) * kByteMs, bytes.data() + at, n, frames);
        for (const auto& f : frames) chars += cctalk::FormatText(f).size();
        records += frames.size();
        frames.clear();
    }
    decoder.finish(static_cast<double>(bytes.size()) * kByteMs + 2000, frames);
    records += frames.size();
    return chars;
}

void Run(benchmark::State& state, int lossEvery, bool noise) {
    const std::vector<std::uint8_t> bytes = Stream(1 << 20, lossEvery, noise);
    std::size_t records = 0;
    for (auto _ : state) {
        records = 0;
        benchmark::DoNotOptimize(DecodeAll(bytes, records));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    // Seconds of a 115200 line decoded per second: the multiple of the line rate.
    state.counters["x_line_rate"] = benchmark::Counter(static_cast<double>(bytes.size()) / kLineBytesPerSecond,
                                                       benchmark::Counter::kIsIterationInvariantRate);
    state.counters["records"] = static_cast<double>(records);
}

void BM_WorkingBus(benchmark::State& state) {
    Run(state, 0, false);
}
void BM_LostBytesNoSilence(benchmark::State& state) {
    Run(state, 2000, false);
}
void BM_Noise(benchmark::State& state) {
    Run(state, 0, true);
}
BENCHMARK(BM_WorkingBus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LostBytesNoSilence)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Noise)->Unit(benchmark::kMillisecond);

// 10^7 bytes of a working bus with losses, fed in the same way; the resident size is read after
// each tenth of the stream. Flat means the decoder holds only the frame it is deciding.
void MemoryOverTenMillionBytes() {
    const std::vector<std::uint8_t> block = Stream(1'000'000, 2000, false);
    cctalk::TrafficDecoder decoder;
    std::vector<cctalk::DecodedFrame> frames;
    std::vector<long> rss;
    double t = 0;
    for (int tenth = 0; tenth < 10; ++tenth) {
        for (std::size_t at = 0; at < block.size(); at += 64) {
            const std::size_t n = std::min<std::size_t>(64, block.size() - at);
            decoder.feed(t, block.data() + at, n, frames);
            t += static_cast<double>(n) * kByteMs;
            frames.clear();
        }
        rss.push_back(bench::ResidentKb());
    }
    std::printf("resident KiB after each 10^6 bytes:");
    for (long kb : rss) std::printf(" %ld", kb);
    std::printf("\nresident growth from the first to the last 10^6 bytes: %ld KiB (%.3fx)\n", rss.back() - rss.front(),
                static_cast<double>(rss.back()) / static_cast<double>(rss.front()));
}

}  // namespace

int main(int argc, char** argv) {
    const int code = bench::RunBenchmarks<QCoreApplication>(argc, argv);
    MemoryOverTenMillionBytes();
    return code;
}
