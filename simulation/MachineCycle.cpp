#include "simulation/MachineCycle.h"

#include <QLineEdit>
#include <QThread>
#include <algorithm>

#include "widgets/CcTalkPage.h"
#include "widgets/Pages.h"
#include "widgets/Shape.h"
#include "widgets/SharedState.h"
#include "cctalk/Commands.h"
#include "console/Console.h"
#include "widgets/IntConversion.h"
#include "simulation/KeyEvents.h"

namespace {

// Paints a colour at once: the window is blocked while the cycle runs, and the operator watches
// the LEDs to see which device is being addressed.
void Paint(Shape& shape, const QColor& colour) {
    shape.setBrush(colour);
    shape.repaintNow();
}

// An LED red for the length of a step, white again when the step ends, also when it fails, so
// that no LED is left claiming a step that no longer runs.
class LitLed {
public:
    explicit LitLed(Shape& led) : m_led(led) { Paint(m_led, Qt::red); }
    ~LitLed() { Paint(m_led, Qt::white); }
    LitLed(const LitLed&) = delete;
    LitLed& operator=(const LitLed&) = delete;

private:
    Shape& m_led;
};

}  // namespace

MachineCycle::MachineCycle(ProvjeraPage& page, CcTalkPage& console, SharedState& state, Console& executor,
                           cctalk::Link& link)
    : m_page(page), m_console(console), m_state(state), m_executor(executor), m_link(link) {}

void MachineCycle::run() {
    step(*m_page.AdrHopper, *m_page.Hoper_Led, 166);
    for (const std::uint8_t code : readKeys()) handleEvent(code);
}

void MachineCycle::step(const QLineEdit& addressEdit, Shape& led, std::uint8_t header) {
    const QString address = addressEdit.text();
    m_console.adresa->setText(address);
    LitLed lit(led);
    if (IsAbsent(address)) return;
    // Converted here, not only inside the executor, so that a bad address ends the whole cycle
    // instead of being reported again at every step.
    StrToByte(address);
    m_executor.ExecuteCommand(header);
}

std::vector<std::uint8_t> MachineCycle::readKeys() {
    LitLed lit(*m_page.Taster_led);
    const QString address = m_page.AdrTaster->text();
    if (!IsAbsent(address))
        return simulation::EventCodes(cctalk::CmdKeypadControl(m_link, StrToByte(address)));
    // Without a key panel the machine makes up one press and one release, not always of one key.
    const auto pressed = static_cast<std::uint8_t>(m_random.draw(9, 16));
    const auto released = static_cast<std::uint8_t>(m_random.draw(137, 144));
    return {pressed, released};
}

void MachineCycle::handleEvent(std::uint8_t code) {
    const simulation::KeyEvent event = simulation::ClassifyKeyEvent(code);
    if (event.pressedKey) Paint(*m_page.Taster[static_cast<std::size_t>(event.pressedKey)], Qt::red);
    if (event.releasedKey) Paint(*m_page.Taster[static_cast<std::size_t>(event.releasedKey)], Qt::white);

    std::uint8_t& keyLamps = m_state.LampBytes[5];
    keyLamps = simulation::LampByteAfter(keyLamps, code);
    if (IsAbsent(m_page.AdrTaster->text())) keyLamps = static_cast<std::uint8_t>(m_random.draw(1, 254));
    step(*m_page.AdrSijalica, *m_page.Sijalica_led, 233);

    if (!event.writesMemory) return;
    pause();
    step(*m_page.ArdMemorija, *m_page.Memorija_led, 214);
    m_page.page->window()->repaint();
    pause();
}

int MachineCycle::PauseMs(const QString& text) {
    return std::clamp(StrToInt(text), 0, kLongestPauseMs);
}

void MachineCycle::pause() {
    const int ms = PauseMs(m_page.Pauza->text());
    if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}
