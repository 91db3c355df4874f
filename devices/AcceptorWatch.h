#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "devices/BillValidator.h"
#include "devices/CoinAcceptor.h"

namespace devices {

struct WatchOptions {
    bool openMaster = false;  // accept while watching, and put the master inhibit back after
    EscrowChoice escrow = EscrowChoice::Hold;
};

// Watching a coin acceptor's or a bill validator's event buffer as a state machine, one
// transaction per step, so the window can run a step per timer tick and the command line and the
// test sequences in a loop:
//   [master inhibit read (227) -> opened (228 with 1)] -> poll (229 or 159) -> poll ...
// A poll that finds a bill in escrow, with a choice other than Hold, makes the next step its
// route (154). stop() ends the watch: the routes still owed, then the master inhibit put back
// (228 with 0) when the watch opened it, then done. The caller owns the clock: it decides when
// the next poll is due and when the watch has run long enough.
//
// A master inhibit that cannot be read or opened ends the watch before any poll: polling a device
// whose acceptance is unknown would report nothing for the wrong reason.
class AcceptorWatch {
public:
    enum class Phase : std::uint8_t { ReadMaster, OpenMaster, Poll, Route, Restore, Done };

    using Options = WatchOptions;

    // What one step did. poll is set by a poll step, route and routed by a route step.
    struct StepResult {
        Phase phase = Phase::Done;
        Outcome outcome = Outcome::Ok;  // of the step's transaction
        std::optional<PollResult> poll;
        std::optional<RouteResult> route;
        std::optional<DeviceEvent> routed;  // the escrow event the route was for
        RouteAction action = RouteAction::Hold;
    };

    struct Report {
        // The master inhibit as found (when the watch opened it).
        std::optional<bool> masterFound;
        // Why the watch ended before its first poll: the master inhibit not read or not opened.
        Outcome masterRead = Outcome::Ok;
        Outcome masterOpen = Outcome::Ok;
        // The restore refused or unanswered: the device may still accept.
        Outcome restore = Outcome::Ok;
        bool failedToStart() const { return masterRead != Outcome::Ok || masterOpen != Outcome::Ok; }
    };

    AcceptorWatch(CoinAcceptor& acceptor, Options options = {});
    AcceptorWatch(BillValidator& validator, Options options = {});

    // Runs the next transaction; does nothing once done.
    StepResult step();
    void stop();
    // The choice for escrowed bills found from now on.
    void setEscrow(EscrowChoice choice) { m_options.escrow = choice; }

    Phase phase() const { return m_phase; }
    bool done() const { return m_phase == Phase::Done; }
    Device& device() { return m_device; }
    const Report& report() const { return m_report; }

private:
    AcceptorWatch(Device& device, BillValidator* validator, std::function<PollResult()> poll,
                  Options options);
    Phase afterPoll() const;

    Device& m_device;
    BillValidator* m_validator;  // nullptr for a coin acceptor: nothing to route
    std::function<PollResult()> m_poll;
    Options m_options;
    Phase m_phase;
    bool m_stopping = false;
    // Escrow events whose route is still to be sent, with the choice made when they were found.
    std::vector<std::pair<DeviceEvent, RouteAction>> m_owed;
    Report m_report;
};

}  // namespace devices
