#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "cctalk/Transact.h"
#include "simulation/SimulationRandom.h"

class Console;
class QLineEdit;
class Shape;
struct CcTalkPage;
struct ProvjeraPage;
struct SharedState;

// One cycle of the machine's controller over its peripherals: hopper status, key panel read, and
// for each key event the lamps and, after a press, a memory write. Devices are driven through the
// console's executor, so each reply shows on page "CCTalk" as for a manual command.
class MachineCycle {
public:
    // A pause is cut to this, so that a mistyped huge number cannot freeze the window for days.
    static constexpr int kLongestPauseMs = 60000;

    MachineCycle(ProvjeraPage& page, CcTalkPage& console, SharedState& state, Console& executor,
                 cctalk::Link& link);

    // Runs one whole cycle. An address or pause text that is no whole number throws OperationError
    // and ends the cycle there.
    void run();

    // The pause that a text of `Pauza` asks for: a negative one is none, a huge one is cut to the
    // longest. Throws OperationError for a text that is no whole number.
    static int PauseMs(const QString& text);

    // An address edit holding exactly "0" stands for a device the machine does not have.
    static bool IsAbsent(const QString& addressText) { return addressText == QLatin1String("0"); }

private:
    // Copies the device's address into the console, lights its LED while the command runs.
    void step(const QLineEdit& addressEdit, Shape& led, std::uint8_t header);
    std::vector<std::uint8_t> readKeys();
    void handleEvent(std::uint8_t code);
    void pause();

    ProvjeraPage& m_page;
    CcTalkPage& m_console;
    SharedState& m_state;
    Console& m_executor;
    cctalk::Link& m_link;
    simulation::SimulationRandom m_random;
};
