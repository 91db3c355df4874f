// Start-up of the window with both 8192-row grids. The benchmarks time building and first
// painting in one process; with --stamp-shown the program instead starts exactly as the
// workbench does, prints the wall clock (ns) once the window has been painted and exits, which
// bench/startup.sh uses to time whole process starts.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "app/Form1.h"
#include "widgets/ValueListEditor.h"
#include "serial/FakeLine.h"
#include "serial/SerialPortLine.h"

namespace {

class PaintSeen : public QObject {
public:
    bool seen = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) seen = true;
        return false;
    }
};

// Shows the window and returns once it has been painted (or after 5 s, which would be a fault).
bool ShowAndWaitForPaint(Form1& window) {
    PaintSeen paint;
    window.installEventFilter(&paint);
    window.show();
    QElapsedTimer limit;
    limit.start();
    while (!paint.seen && limit.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    window.removeEventFilter(&paint);
    return paint.seen;
}

void IgnoreReport(const QString&) {}

void BM_BuildWindow(benchmark::State& state) {
    for (auto _ : state) {
        auto window = std::make_unique<Form1>(serial::FakeLineFactory(), IgnoreReport);
        benchmark::DoNotOptimize(window.get());
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildWindow)->Unit(benchmark::kMillisecond);

void BM_BuildAndShowWindow(benchmark::State& state) {
    for (auto _ : state) {
        auto window = std::make_unique<Form1>(serial::FakeLineFactory(), IgnoreReport);
        if (!ShowAndWaitForPaint(*window)) state.SkipWithError("the window was never painted");
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildAndShowWindow)->Unit(benchmark::kMillisecond);

void BM_Fill8192Rows(benchmark::State& state) {
    ValueListEditor grid(nullptr);
    for (auto _ : state) {
        std::vector<std::pair<QString, QString>> rows;
        rows.reserve(8192);
        for (int n = 0; n < 8192; ++n) rows.emplace_back(QString::number(n), QStringLiteral("0"));
        grid.setRows(std::move(rows));
    }
}
BENCHMARK(BM_Fill8192Rows)->Unit(benchmark::kMicrosecond);

void BM_FindRowIn8192(benchmark::State& state) {
    ValueListEditor grid(nullptr);
    std::vector<std::pair<QString, QString>> rows;
    for (int n = 0; n < 8192; ++n) rows.emplace_back(QString::number(n), QStringLiteral("0"));
    grid.setRows(std::move(rows));
    const QString key = QStringLiteral("8191");
    for (auto _ : state) benchmark::DoNotOptimize(grid.findRow(key));
}
BENCHMARK(BM_FindRowIn8192);

int StampShown(int argc, char** argv) {
    QApplication application(argc, argv);
    Form1 window(serial::RealLineFactory(),
                 [](const QString& message) { std::cerr << "report: " << message.toStdString() << '\n'; });
    if (!ShowAndWaitForPaint(window)) return 1;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::printf("%lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--stamp-shown") == 0) return StampShown(argc, argv);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
