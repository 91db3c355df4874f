#include "slave/SimulatorPanel.h"

// Placeholder until the page lands: binds nothing.
struct SimulatorPanel::Impl {};

SimulatorPanel::SimulatorPanel(SimulatorPage&, Timers&, QTabWidget*) : m_impl(std::make_unique<Impl>()) {}
SimulatorPanel::~SimulatorPanel() = default;
void SimulatorPanel::TabSheet4Show() {}
void SimulatorPanel::SpeedButton1Click() {}
bool SimulatorPanel::ActivityStep() { return false; }
void SimulatorPanel::windowClosing() {}
