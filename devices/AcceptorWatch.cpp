#include "devices/AcceptorWatch.h"

#include <tuple>
#include <utility>

namespace devices {

AcceptorWatch::AcceptorWatch(Device& device, BillValidator* validator, std::function<PollResult()> poll,
                             Options options)
    : m_device(device),
      m_validator(validator),
      m_poll(std::move(poll)),
      m_options(options),
      m_phase(options.openMaster ? Phase::ReadMaster : Phase::Poll) {}

AcceptorWatch::AcceptorWatch(CoinAcceptor& acceptor, Options options)
    : AcceptorWatch(
          acceptor, nullptr, [&acceptor] { return acceptor.poll(); }, options) {}

AcceptorWatch::AcceptorWatch(BillValidator& validator, Options options)
    : AcceptorWatch(
          validator, &validator, [&validator] { return validator.poll(); }, options) {}

AcceptorWatch::Phase AcceptorWatch::afterPoll() const {
    if (!m_owed.empty()) return Phase::Route;
    if (!m_stopping) return Phase::Poll;
    return m_report.masterFound == false ? Phase::Restore : Phase::Done;
}

void AcceptorWatch::stop() {
    m_stopping = true;
    // Before the first poll nothing was changed that needs putting back.
    if (m_phase == Phase::ReadMaster || m_phase == Phase::OpenMaster)
        m_phase = Phase::Done;
    else if (m_phase == Phase::Poll)
        m_phase = afterPoll();
}

AcceptorWatch::StepResult AcceptorWatch::step() {
    StepResult result;
    result.phase = m_phase;
    switch (m_phase) {
        case Phase::ReadMaster: {
            const auto master = m_device.masterAccept();
            result.outcome = master.outcome;
            if (!master.ok()) {
                m_report.masterRead = master.outcome;
                m_phase = Phase::Done;
            } else {
                m_report.masterFound = master.value;
                m_phase = Phase::OpenMaster;
            }
            break;
        }
        case Phase::OpenMaster:
            result.outcome = m_device.setMasterAccept(true);
            if (result.outcome != Outcome::Ok) {
                m_report.masterOpen = result.outcome;
                m_phase = Phase::Done;
            } else {
                m_phase = Phase::Poll;
            }
            break;
        case Phase::Poll:
            result.poll = m_poll();
            result.outcome = result.poll->outcome;
            if (m_validator && m_options.escrow != EscrowChoice::Hold) {
                const RouteAction action =
                    m_options.escrow == EscrowChoice::Accept ? RouteAction::Accept : RouteAction::Return;
                for (const DeviceEvent& event : result.poll->events)
                    if (event.kind == EventKind::Escrow) m_owed.emplace_back(event, action);
            }
            m_phase = afterPoll();
            break;
        case Phase::Route: {
            std::tie(result.routed, result.action) = m_owed.front();
            m_owed.erase(m_owed.begin());
            result.route = m_validator->route(result.action);
            result.outcome = result.route->outcome;
            m_phase = afterPoll();
            break;
        }
        case Phase::Restore:
            result.outcome = m_device.setMasterAccept(false);
            m_report.restore = result.outcome;
            m_phase = Phase::Done;
            break;
        case Phase::Done:
            break;
    }
    return result;
}

}  // namespace devices
