// Page "Uredjaji" while it polls: measured, never asserted.
//   - the delay a key press or click would wait: a 5 ms timer on the window's event loop records how
//     late each of its ticks runs while the page polls the virtual bus's coin acceptor every 100 ms
//     at 9600 baud (cctalk-vbus as a real process);
//     p50/p99/max, and p99 as a ratio to the 50 ms goal and to one poll transaction;
//   - the coin-to-row time: a coin dropped through the bus's control socket every 337 ms, out of
//     step with the polls, timed until its row is in the list, as a multiple of the poll interval;
//   - memory over 10^5 events fed to the event list: resident memory after 10^4 and after 10^5, as
//     a ratio (flat means the list keeps its 10 000 rows and nothing grows).
// Usage: devices_page_bench [SECONDS]
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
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
#include "vbus/ControlServer.h"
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

    const std::string control = "/tmp/cctalk-devices-bench-" + std::to_string(getpid()) + ".control";
    vbus::VbusProcess bus(CCTALK_VBUS, {"--quiet", "--credit-ms", "0", "--bill-ms", "0", "--control", control,
                                        "--link", "/tmp/cctalk-devices-bench-" + std::to_string(getpid())});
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
            // A coin dropped through the control socket every 337 ms, out of step with the polls;
            // each one's time to its row is taken when the row count grows.
            std::vector<double> dropped, shown;
            QElapsedTimer wall;
            wall.start();
            QTimer dropper;
            dropper.setInterval(337);
            QObject::connect(&dropper, &QTimer::timeout, [&] {
                std::string error;
                dropped.push_back(wall.nsecsElapsed() / 1e6);
                vbus::SendControlLines(
                    control, {"coin 10 1"}, [](const std::string&) {}, error);
            });
            QObject::connect(page.coin().events.model, &QAbstractItemModel::rowsInserted, [&] {
                if (shown.size() < dropped.size())
                    shown.push_back(wall.nsecsElapsed() / 1e6 - dropped[shown.size()]);
            });
            dropper.start();
            since.start();
            probe.start();
            QDeadlineTimer run(seconds * 1000);
            while (!run.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            probe.stop();
            dropper.stop();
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
            std::printf(
                "coins shown: %d of %zu dropped; drop to row p50 %.1f ms, max %.1f ms; as polls: "
                "p50 %.2f, max %.2f (goal: at most one interval plus one transaction, %.2f)\n",
                coins, dropped.size(), Percentile(shown, 0.5), Percentile(shown, 1.0),
                Percentile(shown, 0.5) / kPollMs, Percentile(shown, 1.0) / kPollMs,
                (kPollMs + transactionMs) / kPollMs);
        }
    }
    unsetenv("CCTALK_COM1");
    bus.stop();
    return result;
}
