#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "devices/Device.h"

namespace devices {

// Teaching a coin acceptor's channel a new coin as a state machine, one transaction per step:
//   teach mode (202, the channel and an orientation when given) -> teach status (201 with 0) until
//   the device says done, error or aborted -> the channel's ID (184) -> done.
// stop() makes the next status read the abort (201 with 1); the device then says aborted, and the
// ID is read as it stands. The caller owns the clock: a timeout is a stop().
class TeachJob {
public:
    enum class Phase : std::uint8_t { Start, Status, ReadId, Done };
    // The device's own words for where the teach stands (201's status code).
    enum class Status : std::uint8_t { Teaching, Done, Error, Aborted };

    TeachJob(Device& device, std::uint8_t channel, std::optional<std::uint8_t> orientation = std::nullopt)
        : m_device(device), m_channel(channel), m_orientation(orientation) {}

    // Runs the next transaction; does nothing once done. Returns the phase it ran.
    Phase step();
    // Aborts the teach (201 with 1 at the next status read). A device that still says it is teaching
    // after kReadsAfterAbort more reads is left so: the job reads the channel's ID and ends.
    void stop() { m_stopping = true; }
    static constexpr int kReadsAfterAbort = 5;

    Phase phase() const { return m_phase; }
    bool done() const { return m_phase == Phase::Done; }
    std::uint8_t channel() const { return m_channel; }
    int taught() const { return m_taught; }
    Status status() const { return m_status; }
    // The transaction that ended the teach early (202 refused, a status unanswered); Ok otherwise.
    Outcome failure() const { return m_failure; }
    const std::optional<std::string>& id() const { return m_id; }

private:
    Device& m_device;
    std::uint8_t m_channel;
    std::optional<std::uint8_t> m_orientation;
    Phase m_phase = Phase::Start;
    Status m_status = Status::Teaching;
    bool m_stopping = false;
    bool m_abortSent = false;
    int m_readsAfterAbort = 0;
    int m_taught = 0;
    Outcome m_failure = Outcome::Ok;
    std::optional<std::string> m_id;
};

// "teaching", "done", "error", "aborted".
const char* TeachStatusName(TeachJob::Status status);

}  // namespace devices
