#include "devices/TeachJob.h"

#include <vector>

namespace devices {

namespace {
constexpr std::uint8_t kAborted = 252;
constexpr std::uint8_t kError = 253;
constexpr std::uint8_t kCompleted = 255;
constexpr std::uint8_t kAbort = 1;
}  // namespace

const char* TeachStatusName(TeachJob::Status status) {
    switch (status) {
        case TeachJob::Status::Teaching:
            return "teaching";
        case TeachJob::Status::Done:
            return "done";
        case TeachJob::Status::Error:
            return "error";
        case TeachJob::Status::Aborted:
            return "aborted";
    }
    return "teaching";
}

TeachJob::Phase TeachJob::step() {
    const Phase ran = m_phase;
    switch (m_phase) {
        case Phase::Start: {
            std::vector<std::uint8_t> data{m_channel};
            if (m_orientation) data.push_back(*m_orientation);
            m_failure = OutcomeOf(m_device.exchange(cctalk::Header::TeachModeControl, data));
            m_phase = m_failure == Outcome::Ok ? Phase::Status : Phase::Done;
            if (m_failure != Outcome::Ok) m_status = Status::Error;
            break;
        }
        case Phase::Status: {
            const bool abort = m_stopping && !m_abortSent;
            const std::uint8_t data[] = {static_cast<std::uint8_t>(abort ? kAbort : 0)};
            m_abortSent = m_abortSent || abort;
            const auto reply = m_device.ask(cctalk::Header::RequestTeachStatus, data);
            if (!reply.ok() || reply.value.size() < 2) {
                m_failure = reply.ok() ? Outcome::Malformed : reply.outcome;
                m_status = Status::Error;
                m_phase = Phase::ReadId;
                break;
            }
            m_taught = reply.value[0];
            const std::uint8_t code = reply.value[1];
            m_status = code == kCompleted ? Status::Done
                       : code == kError   ? Status::Error
                       : code == kAborted ? Status::Aborted
                                          : Status::Teaching;
            if (m_status != Status::Teaching || (m_abortSent && ++m_readsAfterAbort >= kReadsAfterAbort))
                m_phase = Phase::ReadId;
            break;
        }
        case Phase::ReadId: {
            const std::uint8_t data[] = {m_channel};
            const auto reply = m_device.ask(cctalk::Header::RequestCoinId, data);
            if (reply.ok()) m_id = std::string(reply.value.begin(), reply.value.end());
            m_phase = Phase::Done;
            break;
        }
        case Phase::Done:
            break;
    }
    return ran;
}

}  // namespace devices
