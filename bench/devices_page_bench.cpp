// Page "Uredjaji" while it polls: measured, never asserted.
//   - the delay a key press or click would wait: a 5 ms timer on the window's event loop records how
//     late each of its ticks runs while the page polls the virtual bus's coin acceptor every 100 ms
//     at 9600 baud (cctalk-vbus as a real process, coins arriving on their own every 300 ms);
//     p50/p99/max, and p99 as a ratio to the 50 ms goal and to one poll transaction;
//   - the coin-to-row time: each new coin row's distance from the poll before the one that brought
//     it cannot be seen from outside without the bus's control socket, so it is reported as the
//     number of polls between rows, against the credit interval;
//   - memory over 10^5 events fed to the event list: resident memory after 10^4 and after 10^5, as
//     a ratio (flat means the list keeps its 10 000 rows and nothing grows).
// Usage: devices_page_bench [SECONDS]
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/Form1.h"
#include "bench/ResidentMemory.h"
#include "devices/page/CoinPanel.h"
#include "devices/page/DeviceSession.h"
#include "devices/page/DevicesPage.h"
#include "devices/page/EventList.h"
#include "serial/SerialPortLine.h"
#include "vbus/VbusProcess.h"

namespace {

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void MemoryOverEvents() {
    EventListModel model;
    devices::PollResult poll;
    poll.outcome = devices::Outcome::Ok;
    devices::DeviceEvent coin;
    coin.kind = devices::EventKind::Coin;
    coin.channel = 3;
    coin.path = 1;
    coin.id = devices::ParseCoinId("EU020A");
    poll.events.assign(5, coin);
    long at10k = 0;
    for (int n = 1; n <= 100'000 / 5; ++n) {
        model.addPoll(poll);
        if (n * 5 == 10'000) at10k = bench::ResidentKb();
    }
    const long at100k = bench::ResidentKb();
    std::printf(
        "event list: %d rows kept of 100000 events; resident %ld KiB after 10^4, %ld KiB after 10^5: "
        "ratio %.3f\n",
        model.rowCount(), at10k, at100k, at10k > 0 ? static_cast<double>(at100k) / at10k : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    MemoryOverEvents();

    vbus::VbusProcess bus(CCTALK_VBUS, {"--quiet", "--credit-ms", "300", "--bill-ms", "0", "--link",
                                        "/tmp/cctalk-devices-bench-" + std::to_string(getpid())});
    if (!bus.started()) {
        std::fprintf(stderr, "the virtual bus did not start: %s\n", bus.error().c_str());
        return 1;
    }
    setenv("CCTALK_COM1", bus.link().c_str(), 1);
    int result = 0;
    {
        Form1 form(serial::RealLineFactory(), [](const QString&) {});
        form.OpenPort(0, 5);  // 9600 baud
        DevicesPage& page = form.addDevicesPage();
        page.Address->setText(QStringLiteral("10"));
        page.Connect->click();
        QDeadlineTimer connecting(20000);
        while (page.session().busy() && !connecting.hasExpired()) QCoreApplication::processEvents();
        if (page.kind() != DevicesPage::Kind::CoinAcceptor) {
            std::fprintf(stderr, "no coin acceptor: %s\n", qPrintable(page.Status->text()));
            result = 1;
        } else {
            constexpr int kPollMs = 100;
            constexpr int kProbeMs = 5;
            page.session().setPollInterval(kPollMs);
            // One poll's transaction, alone, for the ratio.
            QElapsedTimer clock;
            clock.start();
            page.coin().StartStop->click();
            page.session().tick();
            const double transactionMs = clock.nsecsElapsed() / 1e6;

            std::vector<double> late;
            QElapsedTimer since;
            QTimer probe;
            probe.setTimerType(Qt::PreciseTimer);
            probe.setInterval(kProbeMs);
            QObject::connect(&probe, &QTimer::timeout, [&] {
                late.push_back(std::max(0.0, since.nsecsElapsed() / 1e6 - kProbeMs));
                since.restart();
            });
            const int rowsBefore = page.coin().events.model->rowCount();
            since.start();
            probe.start();
            QDeadlineTimer run(seconds * 1000);
            while (!run.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            probe.stop();
            page.coin().StartStop->click();
            const int coins = page.coin().events.model->rowCount() - rowsBefore;
            const double p99 = Percentile(late, 0.99);
            std::printf("one poll transaction: %.1f ms at 9600 baud\n", transactionMs);
            std::printf(
                "event loop delay while polling every %d ms (%zu probes): p50 %.1f ms, p99 %.1f ms, "
                "max %.1f ms\n",
                kPollMs, late.size(), Percentile(late, 0.5), p99, Percentile(late, 1.0));
            std::printf("p99 / 50 ms goal: %.2f; p99 / one transaction: %.2f\n", p99 / 50.0,
                        transactionMs > 0 ? p99 / transactionMs : 0.0);
            std::printf("coins shown in %d s: %d (one every 300 ms would be %d): ratio %.2f\n", seconds,
                        coins, seconds * 1000 / 300, coins / (seconds * 1000.0 / 300));
        }
    }
    unsetenv("CCTALK_COM1");
    bus.stop();
    return result;
}
