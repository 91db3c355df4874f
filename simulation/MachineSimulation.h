#pragma once

#include <memory>

#include "cctalk/Transact.h"

class Console;
class ErrorReport;
struct CcTalkPage;
struct ProvjeraPage;
struct SharedState;
struct Timers;

// Page "Provjera": the machine's cycle over hopper, key panel, lamps and memory through the
// console, and the repeated simple poll.
class MachineSimulation {
public:
    MachineSimulation(ProvjeraPage& page, CcTalkPage& console, Timers& timers, SharedState& state,
                      Console& executor, cctalk::Link& link, const ErrorReport& errors);
    ~MachineSimulation();

    void kkClick();
    void SimulacioniTimer();
    void Button2Click();
    void Timer1Timer();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
