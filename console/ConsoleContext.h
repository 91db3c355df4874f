#pragma once

#include <cstdint>

#include "cctalk/Transact.h"

class ErrorReport;
struct CcTalkPage;
struct SharedState;

// What every part of the console works on: the page's controls, the shared state, the link and
// the error report.
struct ConsoleContext {
    CcTalkPage& page;
    SharedState& state;
    cctalk::Link& link;
    const ErrorReport& errors;
};
