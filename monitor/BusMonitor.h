#pragma once

#include <memory>

#include "serial/Sio.h"

class MemoSaver;
struct SharedState;
struct SpiunPage;
struct SimulatorPage;
struct Timers;

// Page "CCTalk Spiun": reads every byte on the line, groups it into frames and prints them.
class BusMonitor {
public:
    BusMonitor(SpiunPage& page, const SimulatorPage& simulator, Timers& timers, SharedState& state,
               serial::Sio& sio);
    ~BusMonitor();

    void Button3Click();          // "Start / stop"
    void spijunski_timerTimer();  // one tick
    void Button5Click();          // "Reset"

    // "Save log as..." on the memo's context menu.
    MemoSaver& memoSaver();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
