#include "monitor/BusMonitor.h"

// Placeholder until the monitor lands: binds nothing.
struct BusMonitor::Impl {};

BusMonitor::BusMonitor(SpiunPage&, const SimulatorPage&, Timers&, SharedState&, serial::Sio&)
    : m_impl(std::make_unique<Impl>()) {}
BusMonitor::~BusMonitor() = default;
void BusMonitor::Button3Click() {}
void BusMonitor::spijunski_timerTimer() {}
void BusMonitor::Button5Click() {}
