#include "simulation/MachineSimulation.h"

// Placeholder until the simulation lands: binds nothing.
struct MachineSimulation::Impl {};

MachineSimulation::MachineSimulation(ProvjeraPage&, CcTalkPage&, Timers&, SharedState&, Console&, cctalk::Link&,
                                     const ErrorReport&)
    : m_impl(std::make_unique<Impl>()) {}
MachineSimulation::~MachineSimulation() = default;
void MachineSimulation::kkClick() {}
void MachineSimulation::SimulacioniTimer() {}
void MachineSimulation::Button2Click() {}
void MachineSimulation::Timer1Timer() {}
