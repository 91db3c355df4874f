#pragma once

#include <cstdint>
#include <optional>

#include "devices/Hopper.h"

namespace devices {

// Why a payout was stopped before it ended by itself.
enum class StopReason : std::uint8_t { None, Timeout, Interrupted, PortGone };
// nullptr for None, "timeout", "interrupted", "port gone".
const char* StopReasonName(StopReason reason);

// A payout as a state machine, one transaction per step, so the window can run a step per timer
// tick and the command line in a loop:
//   enable (164 with 165) -> status (166, the first counter) -> [serial (242)] -> dispense (167)
//   -> status until the counter moved on from the first read and nothing remains
//   -> disable (164 with 0) -> done.
// stop() makes the next step the emergency stop (172), then one more status read for the paid
// count, then the disable. The caller owns the clock: a timeout is a stop(StopReason::Timeout).
// The caller also watches the line: when it has closed itself, portGone() ends the job where it is.
class PayoutJob {
public:
    enum class Phase : std::uint8_t {
        Enable,
        FirstStatus,
        Serial,
        Dispense,
        Polling,
        Stop,
        FinalStatus,
        Disable,
        Done
    };

    struct Report {
        std::uint8_t requested = 0;
        int paid = 0;
        int unpaid = 0;
        int remaining = 0;
        // Coins asked for that no reply accounts for as paid or unpaid: the port went away first.
        int unknown = 0;
        StopReason stopped = StopReason::None;
        // The transaction that ended the payout early (enable, first status or dispense refused or
        // unanswered); Ok otherwise.
        Outcome failure = Outcome::Ok;
        std::optional<std::uint8_t> stopUnpaid;  // what the emergency stop answered
        bool allPaid() const {
            return failure == Outcome::Ok && stopped == StopReason::None && paid == requested;
        }
    };

    PayoutJob(Hopper& hopper, std::uint8_t count, DispenseForm form = DispenseForm::Zeros);

    // Runs the next transaction; does nothing once done. Returns the phase it ran.
    Phase step();
    void stop(StopReason reason);
    // The line closed itself: nothing more can be sent or read, so the job ends at once with the
    // figures last read, and what they do not account for as unknown.
    void portGone();

    Phase phase() const { return m_phase; }
    bool done() const { return m_phase == Phase::Done; }
    // The status read by the last status step, if it answered.
    const std::optional<HopperStatus>& lastStatus() const { return m_last; }
    // The step just run read a status that answered; lastStatus() is that reply.
    bool statusRead() const { return m_statusRead; }
    const Report& report() const { return m_report; }

private:
    void takeStatus(const HopperStatus& status);

    Hopper& m_hopper;
    DispenseForm m_form;
    Phase m_phase = Phase::Enable;
    std::optional<std::uint8_t> m_firstCounter;
    std::optional<std::uint32_t> m_serial;
    std::optional<HopperStatus> m_last;
    bool m_statusRead = false;
    bool m_dispenseSent = false;
    Report m_report;
};

}  // namespace devices
