#include "slave/SimplePollResponder.h"

// Placeholder until the responder lands: binds nothing.
struct SimplePollResponder::Impl {};

SimplePollResponder::SimplePollResponder(ProvjeraPage&, SharedState&, serial::Sio&, const ErrorReport&)
    : m_impl(std::make_unique<Impl>()) {}
SimplePollResponder::~SimplePollResponder() = default;
void SimplePollResponder::Button1Click() {}
void SimplePollResponder::SendPollAck() {}
void SimplePollResponder::windowClosing() {}
