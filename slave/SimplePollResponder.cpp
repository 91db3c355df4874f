#include "slave/SimplePollResponder.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include "widgets/Pages.h"
#include "widgets/SharedState.h"
#include "widgets/ErrorReport.h"
#include "widgets/IntConversion.h"
#include "slave/ResponderRing.h"

struct SimplePollResponder::Impl {
    Impl(SimplePollResponder& owner, ProvjeraPage& page, SharedState& state, serial::Sio& sio,
         const ErrorReport& errors)
        : page(page),
          state(state),
          sio(sio),
          errors(errors),
          ring(
              state, [this] { return ownAddress(); }, [&owner] { owner.SendPollAck(); }) {}

    std::int32_t ownAddress() const { return StrToInt(page.locadr->text()); }

    ProvjeraPage& page;
    SharedState& state;
    serial::Sio& sio;
    const ErrorReport& errors;
    ResponderRing ring;
    bool running = false;
    bool closing = false;
};

SimplePollResponder::SimplePollResponder(ProvjeraPage& page, SharedState& state, serial::Sio& sio,
                                         const ErrorReport& errors)
    : m_impl(std::make_unique<Impl>(*this, page, state, sio, errors)) {
    QObject::connect(page.Button1, &QPushButton::clicked, page.Button1, [this] { Button1Click(); });
}

SimplePollResponder::~SimplePollResponder() = default;

void SimplePollResponder::Button1Click() {
    Impl& m = *m_impl;
    if (m.closing) return;
    m.ring.reset();
    m.page.CheckBox1->setChecked(false);
    // A press while the loop runs (it lets clicks through) starts that loop afresh rather than
    // nesting a second one inside it.
    if (m.running) return;
    m.running = true;
    struct Stopped {
        bool& running;
        ~Stopped() { running = false; }
    } stopped{m.running};
    RunReported(m.errors, [&m] {
        do {
            m.ring.pass(m.sio.SioGetc(m.state.ComPort));
            QCoreApplication::processEvents();
        } while (!m.page.CheckBox1->isChecked() && !m.closing);
    });
}

void SimplePollResponder::SendPollAck() {
    Impl& m = *m_impl;
    const auto put = [&m](std::uint8_t b) { m.sio.SioPutc(m.state.ComPort, b); };
    // The address is read when each of its bytes is due, not when the frame was matched: the
    // operator may have changed it meanwhile, and a text that is no number stops the reply there.
    put(1);
    put(0);
    put(PollAckFrame(m.ownAddress())[2]);
    put(0);
    put(PollAckFrame(m.ownAddress())[4]);
}

void SimplePollResponder::windowClosing() {
    m_impl->closing = true;
}
