// The real window's bus monitor ("CCTalk Spiun") fed by a pseudo-terminal that floods frames as
// fast as the page takes them, at 115200 baud. Printed: the bytes shown per second as a multiple
// of what the line can carry (11 520 bytes a second; goal at least 100x), the window's resident
// size once a second (goal: flat once the memo holds its cap of lines), and how late input is
// handled while it runs: a key event posted every 20 ms and a 10 ms timer, their worst and 99th
// percentile delays (goal: never starved, a tick's budget plus a repaint at most).
// Run by bench/monitor_flood.sh; arguments: [seconds measured, default 10].
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchFrames.h"
#include "bench/ResidentMemory.h"
#include "app/Form1.h"
#include "monitor/MemoLog.h"
#include "serial/SerialPortLine.h"

namespace {

constexpr double kLineBytesPerSecond = 11520.0;

using bench::Frame;

// Polls and their answers, as a busy machine's bus carries them.
std::vector<std::uint8_t> Traffic() {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; bytes.size() < 65536; ++i) {
        const auto device = static_cast<std::uint8_t>(2 + i % 9);
        for (const auto& f : {Frame(device, 1, 254, {}), Frame(1, device, 0, {}), Frame(device, 1, 229, {}),
                              Frame(1, device, 0, {3, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0})})
            bytes.insert(bytes.end(), f.begin(), f.end());
    }
    return bytes;
}

struct Delays {
    std::vector<double> ms;
    void add(double d) { ms.push_back(d); }
    void print(const char* what) {
        if (ms.empty()) return;
        std::sort(ms.begin(), ms.end());
        std::printf("%s: %zu samples, median %.2f ms, p99 %.2f ms, worst %.2f ms\n", what, ms.size(),
                    ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back());
    }
};

// Counts the key events that reach the edit and how long after their posting.
class InputProbe : public QObject {
public:
    explicit InputProbe(QElapsedTimer& clock) : m_clock(clock) {}
    void posted() { m_postedAt.push_back(m_clock.nsecsElapsed()); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && !m_postedAt.empty()) {
            delays.add(static_cast<double>(m_clock.nsecsElapsed() - m_postedAt.front()) / 1e6);
            m_postedAt.erase(m_postedAt.begin());
        }
        return false;
    }
    Delays delays;

private:
    QElapsedTimer& m_clock;
    std::vector<qint64> m_postedAt;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double measureS = argc > 1 ? std::atof(argv[1]) : 10.0;
    const double warmS = 6.0;  // long enough for the memo to reach its cap

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    const std::string slave = ptsname(master);
    const int keep = ::open(slave.c_str(), O_RDWR | O_NOCTTY);  // the line stays up between opens
    termios tio{};
    tcgetattr(keep, &tio);
    cfmakeraw(&tio);
    tcsetattr(keep, TCSANOW, &tio);
    setenv("CCTALK_COM1", slave.c_str(), 1);

    Form1 form(serial::RealLineFactory(), [](const QString& message) {
        std::fprintf(stderr, "report: %s\n", message.toLocal8Bit().constData());
    });
    form.OpenPort(0, 9);  // 115200 baud
    form.pages()->setCurrentIndex(2);  // "CCTalk Spiun" on screen
    form.show();
    form.spiunPage().Button3->click();
    form.spiunPage().Button3->click();  // running

    const std::vector<std::uint8_t> traffic = Traffic();
    std::atomic<bool> stop{false};
    std::atomic<long long> written{0};
    std::thread flooder([&] {
        // Small writes, so the count follows what the page has taken to within a few hundred bytes.
        std::size_t at = 0;
        while (!stop) {
            const ssize_t n = ::write(master, traffic.data() + at, std::min<std::size_t>(512, traffic.size() - at));
            if (n > 0) {
                written += n;
                at = (at + static_cast<std::size_t>(n)) % traffic.size();
            }
        }
    });

    QElapsedTimer clock;
    clock.start();
    QLineEdit* edit = form.findChild<QLineEdit*>();
    InputProbe probe(clock);
    if (edit) edit->installEventFilter(&probe);
    QTimer keys;
    QObject::connect(&keys, &QTimer::timeout, [&] {
        if (!edit) return;
        probe.posted();
        QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier));
    });
    keys.start(20);
    Delays timerLate;
    qint64 lastTick = -1;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick >= 0) timerLate.add(std::max(0.0, static_cast<double>(now - lastTick) / 1e6 - 10.0));
        lastTick = now;
    });
    ticker.start(10);

    long long writtenAtStart = 0;
    std::vector<long> rss;
    QTimer second;
    int seconds = 0;
    QObject::connect(&second, &QTimer::timeout, [&] {
        ++seconds;
        if (seconds == static_cast<int>(warmS)) {
            writtenAtStart = written;
            probe.delays.ms.clear();
            timerLate.ms.clear();
        }
        rss.push_back(bench::ResidentKb());
        if (seconds >= warmS + measureS) app.quit();
    });
    second.start(1000);
    app.exec();
    stop = true;
    // The flooder may sit in a full terminal's write: reading the slave lets it out.
    std::vector<char> drain(1 << 16);
    fcntl(keep, F_SETFL, O_NONBLOCK);
    while (!flooder.joinable() || true) {
        if (::read(keep, drain.data(), drain.size()) <= 0) break;
    }
    flooder.join();

    const double shown = static_cast<double>(written - writtenAtStart) / measureS;
    std::printf("platform %s, %g s measured after %g s\n", qgetenv("QT_QPA_PLATFORM").constData(), measureS, warmS);
    std::printf("bytes shown per second: %.0f = %.1fx the 115200 line rate\n", shown, shown / kLineBytesPerSecond);
    std::printf("memo lines at the end: %d (cap %d)\n", form.spiunPage().Memo1->blockCount(), MemoLog::kMaxLines);
    std::printf("resident KiB each second:");
    for (long kb : rss) std::printf(" %ld", kb);
    std::printf("\n");
    if (rss.size() > static_cast<std::size_t>(warmS) + 1)
        std::printf("resident growth over the measured seconds: %.3fx\n",
                    static_cast<double>(rss.back()) / static_cast<double>(rss[static_cast<std::size_t>(warmS)]));
    probe.delays.print("key event delay");
    timerLate.print("10 ms timer lateness");
    close(keep);
    close(master);
    return 0;
}
