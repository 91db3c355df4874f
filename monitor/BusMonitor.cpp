#include "monitor/BusMonitor.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>

#include "widgets/Pages.h"
#include "widgets/Shape.h"
#include "widgets/SharedState.h"
#include "monitor/FrameTracker.h"
#include "monitor/MemoLog.h"
#include "monitor/MemoSaver.h"

namespace {
using Clock = std::chrono::steady_clock;
// A tick drains what is waiting, but a line that never stops must not hold the window: the
// reading stops once it and the writing of what it read to the memo would take this long; the
// rest is read at the next tick, in order, and the window handles its events in between. (A fixed
// byte count per tick capped what a busy line could show at a few times its rate.)
constexpr auto kTickBudget = std::chrono::milliseconds(6);
// The clock is read once per this many bytes.
constexpr int kBytesPerClockCheck = 256;
}  // namespace

struct BusMonitor::Impl {
    SpiunPage& page;
    const SimulatorPage& simulator;
    Timers& timers;
    SharedState& state;
    serial::Sio& sio;
    FrameTracker tracker{state};
    MemoLog log{page.Memo1};
    MemoSaver saver{page.Memo1};
    // What writing one character of a batch into the memo has lately cost, learnt from the ticks.
    double writeNsPerChar = 300;
};

BusMonitor::BusMonitor(SpiunPage& page, const SimulatorPage& simulator, Timers& timers, SharedState& state,
                       serial::Sio& sio)
    : m_impl(std::make_unique<Impl>(Impl{page, simulator, timers, state, sio})) {
    QObject::connect(page.Button3, &QPushButton::clicked, page.Button3, [this] { Button3Click(); });
    QObject::connect(page.Button5, &QPushButton::clicked, page.Button5, [this] { Button5Click(); });
    QObject::connect(timers.spijunski_timer, &QTimer::timeout, timers.spijunski_timer,
                     [this] { spijunski_timerTimer(); });
}

BusMonitor::~BusMonitor() = default;

void BusMonitor::Button3Click() {
    Impl& m = *m_impl;
    SharedState& s = m.state;
    s.StopRequested = s.StopRequested ? 0 : 1;
    if (s.StopRequested) return;  // a running monitor stops at the end of its next tick
    s.FrameState = 0;
    s.RxReadPos = s.RxReadEnd = s.RxWritePos = 1;
    s.LastRx = 0;
    m.timers.spijunski_timer->start();
    m.page.Shape46->setBrush(Qt::green);
    m.sio.SioRxClear(s.ComPort);
}

void BusMonitor::spijunski_timerTimer() {
    Impl& m = *m_impl;
    SharedState& s = m.state;
    QTimer* timer = m.timers.spijunski_timer;
    timer->stop();

    const bool shown = !m.simulator.SpeedButton1->isChecked();
    MonitorText batch(m.log.atLineStart());
    const auto start = Clock::now();
    const double budgetNs = std::chrono::duration<double, std::nano>(kTickBudget).count();
    for (int n = 1;; ++n) {
        s.LastRx = m.sio.SioGetc(s.ComPort);
        if (s.LastRx < 0) {
            m.tracker.onNothingWaiting(timer->interval(), batch);
            break;
        }
        m.tracker.onByte(static_cast<std::uint8_t>(s.LastRx), shown, batch);
        if (n % kBytesPerClockCheck == 0) {
            const double readNs = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
            if (readNs + m.writeNsPerChar * static_cast<double>(batch.text().size()) >= budgetNs) break;
        }
    }
    const auto writeStart = Clock::now();
    m.log.write(batch);
    // Batches too small to time well teach the estimate nothing.
    if (batch.text().size() >= 512) {
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - writeStart).count();
        m.writeNsPerChar = 0.7 * m.writeNsPerChar + 0.3 * ns / static_cast<double>(batch.text().size());
    }

    if (s.StopRequested == 0) {
        timer->start();
    } else {
        m.page.Shape46->setBrush(Qt::white);
    }
}

MemoSaver& BusMonitor::memoSaver() {
    return m_impl->saver;
}

void BusMonitor::Button5Click() {
    Impl& m = *m_impl;
    m.log.clear();
    m.sio.SioRxClear(m.state.ComPort);
}
