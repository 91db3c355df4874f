#include "simulation/MachineSimulation.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "widgets/CcTalkPage.h"
#include "widgets/Pages.h"
#include "widgets/Shape.h"
#include "widgets/SharedState.h"
#include "console/Console.h"
#include "widgets/ErrorReport.h"
#include "widgets/IntConversion.h"
#include "simulation/MachineCycle.h"

struct MachineSimulation::Impl {
    Impl(ProvjeraPage& page, CcTalkPage& console, Timers& timers, SharedState& state, Console& executor,
         cctalk::Link& link, const ErrorReport& errors)
        : page(page),
          console(console),
          timers(timers),
          state(state),
          executor(executor),
          errors(errors),
          cycle(page, console, state, executor, link) {}

    ProvjeraPage& page;
    CcTalkPage& console;
    Timers& timers;
    SharedState& state;
    Console& executor;
    const ErrorReport& errors;
    MachineCycle cycle;
    // A report box inside a cycle or a poll lets window events run, ticks included; these keep a
    // tick from starting a second cycle or poll inside the running one.
    bool inCycle = false;
    bool inPoll = false;
    // Owns the connections, so that none outlives the controller.
    QObject receiver;
};

MachineSimulation::MachineSimulation(ProvjeraPage& page, CcTalkPage& console, Timers& timers,
                                     SharedState& state, Console& executor, cctalk::Link& link,
                                     const ErrorReport& errors)
    : m_impl(std::make_unique<Impl>(page, console, timers, state, executor, link, errors)) {
    QObject* receiver = &m_impl->receiver;
    QObject::connect(page.kk, &QPushButton::clicked, receiver, [this] { kkClick(); });
    QObject::connect(timers.Simulacioni, &QTimer::timeout, receiver, [this] { SimulacioniTimer(); });
    QObject::connect(page.Button2, &QPushButton::clicked, receiver, [this] { Button2Click(); });
    QObject::connect(timers.Timer1, &QTimer::timeout, receiver, [this] { Timer1Timer(); });
}

MachineSimulation::~MachineSimulation() = default;

void MachineSimulation::kkClick() {
    Impl& d = *m_impl;
    d.state.SimulationOn = d.state.SimulationOn == 1 ? 0 : 1;
    if (d.state.SimulationOn == 1)
        d.timers.Simulacioni->start();
    else
        d.timers.Simulacioni->stop();
    d.page.Taster[1]->setPen(d.timers.Simulacioni->isActive() ? Qt::red : Qt::black);
}

void MachineSimulation::SimulacioniTimer() {
    Impl& d = *m_impl;
    d.timers.Simulacioni->stop();
    // The running cycle switches the timer on again when it ends, if the simulation is still on.
    if (d.inCycle) return;
    d.inCycle = true;
    const bool completed = RunReported(d.errors, [&d] { d.cycle.run(); });
    d.inCycle = false;
    // A failed cycle leaves the timer off; the operator starts it again with "simlacija".
    if (completed && d.state.SimulationOn == 1) d.timers.Simulacioni->start();
}

void MachineSimulation::Button2Click() {
    Impl& d = *m_impl;
    d.state.StopRequested = d.state.StopRequested == 1 ? 0 : 1;
    if (d.state.StopRequested == 0) d.timers.Timer1->start();
}

void MachineSimulation::Timer1Timer() {
    Impl& d = *m_impl;
    d.timers.Timer1->stop();
    if (d.inPoll) return;
    d.inPoll = true;
    const bool polled = RunReported(d.errors, [&d] {
        // An address the console cannot read stops the polling after one report, instead of a
        // report box every 10 ms.
        StrToByte(d.console.adresa->text());
        d.executor.ExecuteCommand(254);
    });
    d.inPoll = false;
    if (polled && d.state.StopRequested == 0) d.timers.Timer1->start();
}
