// Test sequences: what reading and checking a file costs next to the line's own time, and what a
// run of simple polls costs next to a latency run of as many polls on the same virtual bus.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sequences/SequenceReader.h"
#include "vbus/VbusProcess.h"

extern char** environ;

namespace {

// A simple poll on the wire at 9600 baud: five bytes out, five back, ten bits each.
constexpr double kPollWireMs = 10 * 10 * 1000.0 / 9600.0;

std::string PollFile(int steps) {
    std::string text = "name: polls\ntests:\n  - name: polls\n    steps:\n";
    for (int i = 0; i < steps; ++i)
        text += "      - send: {address: 2, header: 254}\n        expect: {status: ack}\n";
    return text;
}

void BM_ReadAndCheck10000Steps(benchmark::State& state) {
    const std::string text = PollFile(10000);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto read = sequences::ReadSequenceText(text, "polls.yaml");
        benchmark::DoNotOptimize(read.sequence);
        if (!read.sequence) state.SkipWithError(read.error.text().c_str());
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    state.counters["ms_per_step"] = ms / 10000.0;
    state.counters["share_of_poll_wire_time"] = ms / 10000.0 / kPollWireMs;
}

// Seconds a cctalk run with these arguments takes, start to end.
double TimeProgram(const std::vector<std::string>& args) {
    std::vector<std::string> argv{CCTALK_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, CCTALK_PROGRAM, &actions, nullptr, cargv.data(), environ) != 0) return -1;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_RunVersusLatency1000Polls(benchmark::State& state) {
    const std::string file = "/tmp/cctalk-sequence-bench-" + std::to_string(getpid()) + ".yaml";
    std::ofstream(file) << PollFile(1000);
    const std::string link = "/tmp/cctalk-sequence-bench-link-" + std::to_string(getpid());
    vbus::VbusProcess bus(CCTALK_VBUS, {"--quiet", "--link", link});
    if (!bus.started()) {
        state.SkipWithError(bus.error().c_str());
        return;
    }
    double run = 0, latency = 0;
    for (auto _ : state) {
        latency += TimeProgram({"--port", link, "latency", "2", "--count", "1000"});
        run += TimeProgram({"--port", link, "run", file});
    }
    std::remove(file.c_str());
    if (run <= 0 || latency <= 0) {
        state.SkipWithError("a run failed");
        return;
    }
    state.counters["run_s"] = run / static_cast<double>(state.iterations());
    state.counters["latency_s"] = latency / static_cast<double>(state.iterations());
    state.counters["run_over_latency"] = run / latency;
}

}  // namespace

BENCHMARK(BM_ReadAndCheck10000Steps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunVersusLatency1000Polls)->Unit(benchmark::kSecond)->Iterations(3);

int main(int argc, char** argv) {
    std::printf("one simple poll's wire time at 9600 baud: %.3f ms\n", kPollWireMs);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
