// The display tester's own work beside its transaction, on the fake line, whose waits cost virtual
// time only: one walk step (move the element, read the picture back from 128 elements, build and
// log the frame) and the frame building alone. The ratio compares a step with the time the line
// itself needs for it at 9600 baud: 21 echoed bytes and a 5-byte ACK.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>
#include <QTimer>
#include <chrono>
#include <vector>

#include "app/Form1.h"
#include "bench/BenchMain.h"
#include "cctalk/Frame.h"
#include "display/DisplayFrames.h"
#include "display/DisplayTester.h"
#include "serial/FakeLine.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr double kLineUsPerByte = 10.0 * 1e6 / 9600.0;
constexpr double kStepLineUs = (21 + 5) * kLineUsPerByte;

Bytes Ack(const Bytes& frame) {
    Bytes reply{1, 0, frame[0], 0};
    reply.push_back(cctalk::Checksum(reply.data(), reply.size()));
    return reply;
}

void IgnoreReport(const QString&) {}

void BM_WalkStep(benchmark::State& state) {
    Form1 window(serial::FakeLineFactory(), IgnoreReport);
    window.OpenPort(0, 5);
    auto* line = static_cast<serial::FakeLine*>(window.sio().line(0));
    line->setFramePeer(Ack, 0.0);
    window.displayPage().DisplaySelect->setCurrentRow(3);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        window.displayTester().Timer2Timer();
        line->clearSent();
    }
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    window.timers().Timer2->stop();
    if (window.displayTester().LastStatus() != cctalk::lsAck)
        state.SkipWithError("the frame was not acknowledged");
    state.counters["line_us"] = kStepLineUs;
    state.counters["step_us"] = took.count() / static_cast<double>(state.iterations());
    state.counters["step_per_line"] = took.count() / static_cast<double>(state.iterations()) / kStepLineUs;
}

void BM_BuildFrame(benchmark::State& state) {
    display::Picture picture;
    for (int i = 0; i < display::kElementCount; i += 3) picture.set(static_cast<std::size_t>(i));
    for (auto _ : state) {
        const auto bytes = display::BuildDisplayBytes(picture, display::Layout::A);
        const auto frame = display::BuildDisplayFrame(bytes, display::Layout::A, 100);
        benchmark::DoNotOptimize(display::FrameLogText(frame));
    }
}

BENCHMARK(BM_WalkStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks<QApplication>(argc, argv);
}
