#pragma once

#include <array>
#include <cstdint>
#include <functional>

struct SharedData;

// The responder's scan of the line: received bytes go into the 30-slot ring of the shared state,
// and frames addressed to the own address with header 254 and a right checksum are reported.
// The state lives in the shared state because the bus monitor shares FrameState and LastRx and
// resets the ring positions when it starts.
class ResponderRing {
public:
    static constexpr int kSlots = 30;
    // The longest data length still taken for a frame.
    static constexpr int kMaxDataLength = 10;

    // ownAddress reads the address afresh each time it is needed (it may throw); onPoll answers a
    // poll found.
    ResponderRing(SharedData& state, std::function<std::int32_t()> ownAddress, std::function<void()> onPoll);

    // Empty positions and the first state; the ring's old bytes stay but are skipped.
    void reset();
    // One pass of the loop with the result of one read (negative: nothing was waiting): stores the
    // byte, then scans as far as the bytes received allow.
    void pass(int rx);

private:
    // One scan step; false when it must wait for more bytes (or nothing is unread).
    bool step();
    std::uint8_t at(int distance) const;
    bool arrived(int distance) const;
    void advance();
    void recomputeEnd();

    SharedData& m_state;
    std::function<std::int32_t()> m_ownAddress;
    std::function<void()> m_onPoll;
};

// The ACK frame a device at address a sends to the host: 1, 0, a, 0, checksum.
std::array<std::uint8_t, 5> PollAckFrame(std::int32_t ownAddress);
