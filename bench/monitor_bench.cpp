// The monitor's tick on a memo that already holds 100 000 lines against the same on an empty
// memo. A memo appended in place costs the same either way; one rebuilt per tick would grow with
// the log. Printed at the end: the ratio of the two times for each variant (goal: close to 1).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Form1.h"
#include "bench/BenchMain.h"
#include "monitor/BusMonitor.h"
#include "serial/FakeLine.h"

namespace {

// A frame with five data bytes and a right checksum: ten bytes, one line of the memo.
const std::vector<std::uint8_t> kFrame{2, 5, 1, 100, 1, 2, 3, 4, 5, 133};

struct Rig {
    explicit Rig(int lines) : form(serial::FakeLineFactory(), [](const QString&) {}) {
        form.OpenPort(0, 5);
        line = static_cast<serial::FakeLine*>(form.sio().line(0));
        form.pages()->setCurrentIndex(2);  // "CCTalk Spiun" on screen
        form.show();
        QPlainTextEdit* memo = form.spiunPage().Memo1;
        if (lines > 0) {
            QString text;
            const QString frameLine = QStringLiteral(">> 2 5 1 100 1 2 3 4 5 133     Master   > OK\n");
            text.reserve(frameLine.size() * lines);
            for (int n = 0; n < lines; ++n) text += frameLine;
            text += QStringLiteral(">>");
            memo->setPlainText(text);
        } else {
            memo->clear();
        }
        memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        form.spiunPage().Button3->click();
        form.spiunPage().Button3->click();  // running
    }

    Form1 form;
    serial::FakeLine* line = nullptr;
};

// The iterations are fixed so that the log grows by the same few lines in both cases.
constexpr int kIterations = 2000;

void BM_TickShowingAFrame(benchmark::State& state) {
    Rig rig(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        rig.line->deliver(kFrame);
        rig.form.monitor().spijunski_timerTimer();
    }
    if (!rig.form.spiunPage().Memo1->toPlainText().endsWith(QStringLiteral("133     Master   > OK\n>>")))
        state.SkipWithError("the frame was not shown");
}
BENCHMARK(BM_TickShowingAFrame)->Arg(0)->Arg(100000)->Iterations(kIterations)->Unit(benchmark::kMicrosecond);

// The same with the memo painted after each tick, as the window does before the next one.
void BM_TickAndPaint(benchmark::State& state) {
    Rig rig(static_cast<int>(state.range(0)));
    QWidget* viewport = rig.form.spiunPage().Memo1->viewport();
    for (auto _ : state) {
        rig.line->deliver(kFrame);
        rig.form.monitor().spijunski_timerTimer();
        viewport->repaint();
    }
}
BENCHMARK(BM_TickAndPaint)->Arg(0)->Arg(100000)->Iterations(kIterations)->Unit(benchmark::kMicrosecond);

// Prints the usual table, then the ratio of the long memo's time to the empty memo's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}  // plain text, fit for logs
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* name : {"BM_TickShowingAFrame", "BM_TickAndPaint"}) {
            const std::string prefix = std::string(name) + "/";
            auto empty = m_times.find(prefix + "0/iterations:" + std::to_string(kIterations));
            auto full = m_times.find(prefix + "100000/iterations:" + std::to_string(kIterations));
            if (empty != m_times.end() && full != m_times.end() && empty->second > 0)
                std::printf("%s: 100000 lines / empty = %.2f\n", name, full->second / empty->second);
        }
    }

private:
    std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks<QApplication>(argc, argv);
}
