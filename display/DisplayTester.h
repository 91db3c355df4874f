#pragma once

#include <QString>
#include <cstdint>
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
    void Button6Click();
    void Button26Click();
    void Timer2Timer();

    // The link status of the last frame sent; the page shows none, it is kept for checks.
    std::uint16_t LastStatus() const;

    // Written into Memo2 instead of a frame when the chosen display type (or none) has no layout.
    static const QString kNoLayoutText;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
