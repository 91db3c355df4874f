#include "slave/SimulatorPanel.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include "widgets/Pages.h"
#include "widgets/Shape.h"

namespace {
constexpr int kStep = 40;         // pixels per step of the bar
constexpr int kWrapBeyond = 850;  // a left edge beyond this starts again at 0
constexpr int kHidden = -50;      // out of sight, left of the page
constexpr int kSweepPauseMs = 2;
}  // namespace

struct SimulatorPanel::Impl {
    SimulatorPage& page;
    Timers& timers;
    bool closing = false;
};

SimulatorPanel::SimulatorPanel(SimulatorPage& page, Timers& timers, QTabWidget* pages)
    : m_impl(std::make_unique<Impl>(Impl{page, timers})) {
    QObject::connect(page.SpeedButton1, &QPushButton::clicked, page.SpeedButton1,
                     [this] { SpeedButton1Click(); });
    if (pages)
        QObject::connect(pages, &QTabWidget::currentChanged, page.page, [this, pages](int index) {
            if (pages->widget(index) == m_impl->page.page) TabSheet4Show();
        });
}

SimulatorPanel::~SimulatorPanel() = default;

bool SimulatorPanel::ActivityStep() {
    Shape* bar = m_impl->page.Shape47;
    int left = bar->x() + kStep;
    const bool wrapped = left > kWrapBeyond;
    if (wrapped) left = 0;
    bar->move(left, bar->y());
    bar->repaintNow();
    return wrapped;
}

void SimulatorPanel::TabSheet4Show() {
    Shape* bar = m_impl->page.Shape47;
    bar->move(kHidden, bar->y());
    do {
        QThread::msleep(kSweepPauseMs);
    } while (!ActivityStep());
}

void SimulatorPanel::SpeedButton1Click() {
    Impl& m = *m_impl;
    QPushButton* activ = m.page.SpeedButton1;
    QTimer* monitor = m.timers.spijunski_timer;
    if (activ->isChecked() && !monitor->isActive()) monitor->start();
    do {
        QCoreApplication::processEvents();
        ActivityStep();
    } while (activ->isChecked() && !m.closing);
    m.page.Shape47->move(kHidden, m.page.Shape47->y());
}

void SimulatorPanel::windowClosing() {
    m_impl->closing = true;
}
