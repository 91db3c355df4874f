#pragma once

#include <memory>

class QTabWidget;
struct SimulatorPage;
struct Timers;

// Page "Simulator": the activity bar, and "ACTIV", which runs the monitor's frame tracker silently.
class SimulatorPanel {
public:
    SimulatorPanel(SimulatorPage& page, Timers& timers, QTabWidget* pages);
    ~SimulatorPanel();

    void TabSheet4Show();
    void SpeedButton1Click();
    bool ActivityStep();
    // The window is closing: a running loop ends at its next pass.
    void windowClosing();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
