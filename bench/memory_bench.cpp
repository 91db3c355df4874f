// The memory-block commands beside their transaction: reading 255 rows into one grid and writing
// 253 rows from the other, on the fake line, whose waits cost virtual time only. What remains is the
// console's own work: range conversion, key lookups through the grid index, frame building.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <vector>

#include "app/Form1.h"
#include "bench/BenchMain.h"
#include "cctalk/Frame.h"
#include "console/Console.h"
#include "serial/FakeLine.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A memory module at address 2 that answers reads with a running pattern and acknowledges writes.
Bytes Memory(const Bytes& frame) {
    Bytes reply{1, 0, 2, 0};
    if (frame[3] == 215)
        for (int i = 0; i < frame[6]; ++i) reply.push_back(static_cast<std::uint8_t>(frame[5] + i));
    reply[1] = static_cast<std::uint8_t>(reply.size() - 4);
    reply.push_back(cctalk::Checksum(reply.data(), reply.size()));
    return reply;
}

void IgnoreReport(const QString&) {}

void RunBlock(benchmark::State& state, std::uint8_t header, const char* to) {
    Form1 window(serial::FakeLineFactory(), IgnoreReport);
    window.OpenPort(0, 5);
    auto* line = static_cast<serial::FakeLine*>(window.sio().line(0));
    line->setFramePeer(Memory, 0.0);
    CcTalkPage& page = window.ccTalkPage();
    page.MemCitOd->setText(QStringLiteral("0"));
    page.MemCitDo->setText(QString::fromLatin1(to));
    page.MemUpisOd->setText(QStringLiteral("0"));
    page.MemUpisDo->setText(QString::fromLatin1(to));
    for (auto _ : state) {
        window.console().ExecuteCommand(header);
        line->clearSent();
    }
    if (page.Iz_Podatci->text() != QStringLiteral("//  ACK"))
        state.SkipWithError("the block was not acknowledged");
}

void BM_Read255Rows(benchmark::State& state) {
    RunBlock(state, 215, "254");
}
void BM_Write253Rows(benchmark::State& state) {
    RunBlock(state, 214, "252");
}
BENCHMARK(BM_Read255Rows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Write253Rows)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks<QApplication>(argc, argv);
}
