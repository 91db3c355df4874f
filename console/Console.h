#pragma once

#include <cstdint>
#include <memory>

#include "cctalk/Transact.h"

class ErrorReport;
struct CcTalkPage;
struct SharedState;

// The master console of page "CCTalk": command list and help texts, the command executor with
// every reply's presentation, the bit panels, memory blocks and manual frames. It binds its
// controllers to the page's controls when constructed.
class Console {
public:
    Console(CcTalkPage& page, SharedState& state, cctalk::Link& link, const ErrorReport& errors);
    ~Console();

    // Reads "description.txt" into the help texts (once, at start-up).
    void LoadHelpTexts();
    // Runs the command of a header (0: the entry selected in the command list). Reports a
    // rejected input or a missing selection itself and sends nothing then.
    void ExecuteCommand(std::uint8_t header);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
