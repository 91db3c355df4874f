#include "devices/PayoutJob.h"

namespace devices {

const char* StopReasonName(StopReason reason) {
    switch (reason) {
        case StopReason::None:
            return nullptr;
        case StopReason::Timeout:
            return "timeout";
        case StopReason::Interrupted:
            return "interrupted";
        case StopReason::PortGone:
            return "port gone";
    }
    return nullptr;
}

PayoutJob::PayoutJob(Hopper& hopper, std::uint8_t count, DispenseForm form) : m_hopper(hopper), m_form(form) {
    m_report.requested = count;
    m_report.remaining = count;
}

void PayoutJob::takeStatus(const HopperStatus& status) {
    m_last = status;
    m_statusRead = true;
    // Until the counter moves on, the status still describes the payout before this one.
    if (!m_firstCounter || status.counter == *m_firstCounter) return;
    m_report.paid = status.paid;
    m_report.unpaid = status.unpaid;
    m_report.remaining = status.remaining;
}

PayoutJob::Phase PayoutJob::step() {
    const Phase ran = m_phase;
    m_statusRead = false;
    switch (m_phase) {
        case Phase::Enable:
            if (const Outcome o = m_hopper.enable(true); o != Outcome::Ok) {
                m_report.failure = o;
                m_phase = Phase::Done;
            } else {
                m_phase = Phase::FirstStatus;
            }
            break;
        case Phase::FirstStatus:
            if (const auto s = m_hopper.status(); !s.ok()) {
                m_report.failure = s.outcome;
                m_phase = Phase::Disable;
            } else {
                m_last = s.value;
                m_statusRead = true;
                m_firstCounter = s.value.counter;
                m_phase = m_form == DispenseForm::Serial ? Phase::Serial : Phase::Dispense;
            }
            break;
        case Phase::Serial:
            if (const auto s = m_hopper.serialNumber(); !s.ok()) {
                m_report.failure = s.outcome;
                m_phase = Phase::Disable;
            } else {
                m_serial = s.value;
                m_phase = Phase::Dispense;
            }
            break;
        case Phase::Dispense:
            // A refusal means nothing started. A lost answer may hide a payout that did start, so
            // the status decides; a payout that never moves ends at the caller's timeout.
            m_dispenseSent = true;
            if (const Outcome o = m_hopper.dispense(m_report.requested, m_form, m_serial);
                o == Outcome::Refused) {
                m_report.failure = o;
                m_phase = Phase::Disable;
            } else {
                m_phase = Phase::Polling;
            }
            break;
        case Phase::Polling:
            if (const auto s = m_hopper.status(); s.ok()) {
                takeStatus(s.value);
                if (s.value.counter != *m_firstCounter && s.value.remaining == 0) m_phase = Phase::Disable;
            }
            break;
        case Phase::Stop:
            if (const auto s = m_hopper.emergencyStop(); s.ok()) m_report.stopUnpaid = s.value;
            m_phase = Phase::FinalStatus;
            break;
        case Phase::FinalStatus:
            if (const auto s = m_hopper.status(); s.ok()) takeStatus(s.value);
            // Whatever was not paid by now will not be.
            m_report.unpaid = m_report.requested - m_report.paid;
            m_report.remaining = 0;
            m_phase = Phase::Disable;
            break;
        case Phase::Disable:
            m_hopper.enable(false);
            m_phase = Phase::Done;
            break;
        case Phase::Done:
            break;
    }
    return ran;
}

void PayoutJob::stop(StopReason reason) {
    if (reason == StopReason::None || m_report.stopped != StopReason::None) return;
    switch (m_phase) {
        case Phase::Enable:
            m_report.stopped = reason;
            m_phase = Phase::Done;
            break;
        case Phase::FirstStatus:
        case Phase::Serial:
        case Phase::Dispense:
            // Nothing was asked to pay yet: no stop to send.
            m_report.stopped = reason;
            m_phase = Phase::Disable;
            break;
        case Phase::Polling:
            m_report.stopped = reason;
            m_phase = Phase::Stop;
            break;
        case Phase::Stop:
        case Phase::FinalStatus:
        case Phase::Disable:
        case Phase::Done:
            break;  // already ending
    }
}

void PayoutJob::portGone() {
    if (m_phase == Phase::Done) return;
    m_report.stopped = StopReason::PortGone;
    // Before the dispense went out nothing was asked to pay; after it, only a status read says what.
    m_report.unknown = m_dispenseSent ? m_report.requested - m_report.paid - m_report.unpaid : 0;
    m_report.remaining = 0;
    m_phase = Phase::Done;
}

}  // namespace devices
