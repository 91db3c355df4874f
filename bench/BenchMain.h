#pragma once

// The main of a benchmark program: a Qt application object (offscreen for window benchmarks,
// unless the caller chose a platform), then Google Benchmark.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>

namespace bench {

template <typename Application>
int RunBenchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
