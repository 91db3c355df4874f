#pragma once

#include <memory>

#include "cctalk/Transact.h"

class ErrorReport;
struct DisplayPage;
struct SharedState;
struct Timers;

// Page "Dipsplay": the picture of six digits and an 80-lamp ring, and its frames per display type.
class DisplayTester {
public:
    DisplayTester(DisplayPage& page, Timers& timers, SharedState& state, cctalk::Link& link,
                  const ErrorReport& errors);
    ~DisplayTester();

    void SendDisplayFrame();
    void Button26Click();
    void Timer2Timer();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
