#include "display/DisplayTester.h"

// Placeholder until the display tester lands: binds nothing.
struct DisplayTester::Impl {};

DisplayTester::DisplayTester(DisplayPage&, Timers&, SharedState&, cctalk::Link&, const ErrorReport&)
    : m_impl(std::make_unique<Impl>()) {}
DisplayTester::~DisplayTester() = default;
void DisplayTester::SendDisplayFrame() {}
void DisplayTester::Button26Click() {}
void DisplayTester::Timer2Timer() {}
