#include "monitor/BusMonitor.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "widgets/Pages.h"
#include "widgets/Shape.h"
#include "widgets/SharedState.h"
#include "monitor/FrameTracker.h"
#include "monitor/MemoLog.h"

namespace {
// A device that never stops sending must not hold the window in one tick; what is left is read
// at the next tick, in order.
constexpr int kMaxBytesPerTick = 4096;
}  // namespace

struct BusMonitor::Impl {
    SpiunPage& page;
    const SimulatorPage& simulator;
    Timers& timers;
    SharedState& state;
    serial::Sio& sio;
    FrameTracker tracker{state};
    MemoLog log{page.Memo1};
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
    for (int n = 0; n < kMaxBytesPerTick; ++n) {
        s.LastRx = m.sio.SioGetc(s.ComPort);
        if (s.LastRx < 0) {
            m.tracker.onNothingWaiting(timer->interval(), batch);
            break;
        }
        m.tracker.onByte(static_cast<std::uint8_t>(s.LastRx), shown, batch);
    }
    m.log.write(batch);

    if (s.StopRequested == 0) {
        timer->start();
    } else {
        m.page.Shape46->setBrush(Qt::white);
    }
}

void BusMonitor::Button5Click() {
    Impl& m = *m_impl;
    m.log.clear();
    m.sio.SioRxClear(m.state.ComPort);
}
