#include "slave/ResponderRing.h"

#include "state/SharedData.h"

ResponderRing::ResponderRing(SharedData& state, std::function<std::int32_t()> ownAddress,
                             std::function<void()> onPoll)
    : m_state(state), m_ownAddress(std::move(ownAddress)), m_onPoll(std::move(onPoll)) {}

void ResponderRing::reset() {
    m_state.FrameState = 0;
    m_state.RxReadPos = m_state.RxReadEnd = m_state.RxWritePos = 1;
    m_state.LastRx = 0;
}

std::uint8_t ResponderRing::at(int distance) const {
    const int slot = (m_state.RxReadPos - 1 + distance) % kSlots + 1;
    return m_state.RxRing[static_cast<std::size_t>(slot)];
}

bool ResponderRing::arrived(int distance) const {
    return m_state.RxReadPos + distance < m_state.RxReadEnd;
}

void ResponderRing::recomputeEnd() {
    SharedData& s = m_state;
    s.RxReadEnd =
        s.RxWritePos >= s.RxReadPos ? s.RxWritePos : static_cast<std::uint16_t>(s.RxWritePos + kSlots);
}

void ResponderRing::advance() {
    SharedData& s = m_state;
    ++s.RxReadPos;
    if (s.RxReadPos > kSlots) {
        s.RxReadPos = 1;
        recomputeEnd();
    }
}

void ResponderRing::pass(int rx) {
    SharedData& s = m_state;
    s.LastRx = rx;
    // Positions outside 1..30 (the shared state before any start) would read past the ring.
    if (s.RxWritePos < 1 || s.RxWritePos > kSlots || s.RxReadPos < 1 || s.RxReadPos > kSlots) reset();
    if (rx >= 0) {
        s.RxRing[s.RxWritePos] = static_cast<std::uint8_t>(rx);
        if (++s.RxWritePos > kSlots) s.RxWritePos = 1;
        recomputeEnd();
    }
    // Scanning until it has to wait keeps at most one frame unread, so 30 slots never overflow
    // and no received byte is overwritten before it was looked at.
    while (s.RxReadEnd > s.RxReadPos && step()) {
    }
}

bool ResponderRing::step() {
    SharedData& s = m_state;
    switch (s.FrameState) {
        case 0:
            if (m_ownAddress() == at(0))
                s.FrameState = 1;
            else
                advance();
            return true;
        case 1:
            if (!arrived(1)) return false;
            if (at(1) <= kMaxDataLength) {
                s.FrameState = 2;
            } else {
                s.FrameState = 0;
                advance();
            }
            return true;
        case 2: {
            if (!arrived(1)) return false;
            const int length = at(1);
            if (length > kMaxDataLength) {
                // Only the monitor, which shares FrameState, can leave state 2 over such a length;
                // waiting for a frame longer than the ring would never end.
                s.FrameState = 0;
                advance();
                return true;
            }
            if (!arrived(length + 4)) return false;
            s.RxFrameOk = 1;
            if (at(3) == 254) {
                std::uint8_t sum = 0;
                for (int d = 0; d <= length + 4; ++d) sum = static_cast<std::uint8_t>(sum + at(d));
                s.RxSum = sum;
                if (sum == 0) {
                    m_onPoll();
                    s.FrameState = 0;
                    advance();
                } else {
                    s.RxFrameOk = 0;
                }
            } else {
                s.RxFrameOk = 0;
            }
            if (s.RxFrameOk == 0) {
                s.FrameState = 0;
                advance();
            }
            return true;
        }
        default:
            // The monitor's states 3..5 mean nothing here; start looking for an address again.
            s.FrameState = 0;
            return true;
    }
}

std::array<std::uint8_t, 5> PollAckFrame(std::int32_t ownAddress) {
    const auto own = static_cast<std::uint8_t>(ownAddress);
    return {1, 0, own, 0, static_cast<std::uint8_t>(255 - own)};
}
