#pragma once

#include <memory>

#include "serial/Sio.h"

class ErrorReport;
struct ProvjeraPage;
struct SharedState;

// Page "Provjera": plays a device at the address in locadr and answers its simple polls with ACK.
class SimplePollResponder {
public:
    SimplePollResponder(ProvjeraPage& page, SharedState& state, serial::Sio& sio, const ErrorReport& errors);
    ~SimplePollResponder();

    void Button1Click();  // runs until CheckBox1 is ticked
    void SendPollAck();
    // The window is closing: a running loop ends at its next pass.
    void windowClosing();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
