// Page "Promet" at scale, against the frame rate of a saturated 115200-baud line: simple polls and
// their ACKs back to back, 5 bytes a frame, 11 520 bytes/s, so 2304 frames/s and 115 frames per
// 50 ms tick of the page. Measured:
//   - a tick (decode, store, table insert, follow, paint) on an empty table, a half-full one and a
//     full one that drops its oldest rows: flat means the time does not grow with the table;
//   - the memory a row costs, in the store and in the capture kept for "Save capture...";
//   - applying a filter to a million rows.
// Printed at the end as ratios to the line's own time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ResidentMemory.h"
#include "app/Form1.h"
#include "bench/BenchMain.h"
#include "serial/FakeLine.h"
#include "traffic/TrafficModel.h"
#include "traffic/TrafficPage.h"

namespace {

constexpr double kBytesPerSecond = 115200.0 / 10.0;
constexpr double kFrameBytes = 5.0;
constexpr double kFramesPerSecond = kBytesPerSecond / kFrameBytes;  // 2304
constexpr int kFramesPerTick =
    static_cast<int>(kFramesPerSecond * TrafficPage::kTickMs / 1000.0 + 0.5);  // 115
constexpr std::size_t kCap = 1'000'000;
constexpr int kTicks = 300;

std::vector<std::uint8_t> Batch(int frames) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < frames / 2; ++i) {
        const std::uint8_t address = static_cast<std::uint8_t>(2 + i % 100);
        for (std::uint8_t b : {address, std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{254},
                               static_cast<std::uint8_t>(0 - (address + 255))})
            bytes.push_back(b);
        for (std::uint8_t b : {std::uint8_t{1}, std::uint8_t{0}, address, std::uint8_t{0},
                               static_cast<std::uint8_t>(0 - (address + 1))})
            bytes.push_back(b);
    }
    return bytes;
}

// The window with page "Promet" on screen, its table filled with rows frames heard by the monitor.
struct Rig {
    explicit Rig(std::size_t rows) : form(serial::FakeLineFactory(), [](const QString&) {}) {
        page = &form.addTrafficPage();
        page->Timer->stop();  // ticks come from the benchmark
        form.pages()->setCurrentIndex(5);
        form.show();
        const std::vector<std::uint8_t> batch = Batch(1000);
        while (page->collector().store().endSeq() < rows) {
            page->collector().heard(batch.data(), batch.size());
            page->collector().collect();
        }
        page->model().refresh();
        page->Table->scrollToBottom();
        QCoreApplication::processEvents();
    }

    Form1 form;
    TrafficPage* page = nullptr;
};

std::map<std::string, double> g_figures;

void BM_Tick(benchmark::State& state) {
    Rig rig(static_cast<std::size_t>(state.range(0)));
    const std::vector<std::uint8_t> batch = Batch(kFramesPerTick);
    for (auto _ : state) {
        rig.page->collector().heard(batch.data(), batch.size());
        rig.page->tick();
        rig.page->Table->viewport()->repaint();
    }
    state.counters["rows"] = static_cast<double>(rig.page->model().rowCount());
}
BENCHMARK(BM_Tick)->Arg(0)->Arg(500'000)->Arg(kCap)->Iterations(kTicks)->Unit(benchmark::kMicrosecond);

void BM_Filter(benchmark::State& state) {
    Rig rig(kCap);
    int shown = 0;
    for (auto _ : state) {
        traffic::TrafficFilter filter;
        filter.address = 7;
        filter.hideSimplePolls = state.range(0) != 0;
        rig.page->model().setFilter(filter);
        shown = rig.page->model().rowCount();
        rig.page->model().setFilter({});
    }
    state.counters["shown"] = shown;
}
BENCHMARK(BM_Filter)->Arg(0)->Iterations(5)->Unit(benchmark::kMillisecond);

// Memory per row: the store's own count and the process's resident growth, filling a million rows.
void BM_MemoryPerRow(benchmark::State& state) {
    for (auto _ : state) {
        const long before = bench::ResidentKb();
        Rig rig(kCap);
        const long after = bench::ResidentKb();
        const auto& store = rig.page->collector().store();
        g_figures["store bytes per row"] =
            static_cast<double>(store.memoryBytes()) / static_cast<double>(store.size());
        g_figures["capture bytes per row"] =
            static_cast<double>(rig.page->collector().captureBytes()) / static_cast<double>(store.endSeq());
        g_figures["resident bytes per row"] = (after - before) * 1024.0 / static_cast<double>(store.size());
    }
}
BENCHMARK(BM_MemoryPerRow)->Iterations(1)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // Ticks are timed in microseconds, the filter in milliseconds.
        for (const Run& run : runs) {
            const double unit = run.run_name.str().rfind("BM_Filter", 0) == 0 ? 1e3 : 1e6;
            m_seconds[run.run_name.str()] = run.GetAdjustedRealTime() / unit;
            m_cpuSeconds[run.run_name.str()] = run.GetAdjustedCPUTime() / unit;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double tickLine = TrafficPage::kTickMs / 1000.0;
        std::printf("\n115200 baud, 5-byte frames: %.0f frames/s, %d frames per %d ms tick\n",
                    kFramesPerSecond, kFramesPerTick, TrafficPage::kTickMs);
        // Real time counts what the window waits; CPU time is steadier on a shared machine.
        double first = 0, firstCpu = 0;
        for (const char* fill : {"0", "500000", "1000000"}) {
            const std::string name = std::string("BM_Tick/") + fill + "/iterations:" + std::to_string(kTicks);
            const auto it = m_seconds.find(name);
            if (it == m_seconds.end()) continue;
            const double cpu = m_cpuSeconds[name];
            if (first == 0) first = it->second, firstCpu = cpu;
            std::printf(
                "tick on %7s rows: %.4f (cpu %.4f) of the line's tick time; %.2f x (cpu %.2f x) the empty "
                "table's tick\n",
                fill, it->second / tickLine, cpu / tickLine, it->second / first, cpu / firstCpu);
        }
        for (const auto& [name, seconds] : m_seconds)
            if (name.rfind("BM_Filter", 0) == 0)
                std::printf(
                    "filter over 10^6 rows: %.3f s, %.6f of the %.0f s the line takes to carry them\n",
                    seconds, seconds / (1e6 / kFramesPerSecond), 1e6 / kFramesPerSecond);
        for (const auto& [name, value] : g_figures) std::printf("%s: %.1f\n", name.c_str(), value);
    }

private:
    std::map<std::string, double> m_seconds;
    std::map<std::string, double> m_cpuSeconds;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
