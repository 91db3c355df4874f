#include "serial/FakeLine.h"

#include <algorithm>

namespace serial {

namespace {
// A pause this long between written bytes starts a new frame for the frame peer, as a device's
// own inter-byte timeout would, so one malformed frame does not swallow the next.
constexpr long long kFrameGapUs = 50'000;
}  // namespace

bool FakeLine::open() {
    if (m_open) close();
    if (!m_openable) return false;
    m_open = true;
    ++m_openCount;
    return true;
}

void FakeLine::close() {
    if (!m_open) return;
    m_open = false;
    ++m_closeCount;
    m_rx.clear();
    m_frame.clear();
}

bool FakeLine::setBaudRate(int rate) {
    m_baud = rate;
    return true;
}

bool FakeLine::setFrame(int parityCode, int stopCode, int dataBits) {
    m_parity = parityCode;
    m_stop = stopCode;
    m_dataBits = dataBits;
    return true;
}

bool FakeLine::setDtr(bool on) {
    m_dtr = on;
    return true;
}

bool FakeLine::setRts(bool on) {
    m_rts = on;
    return true;
}

void FakeLine::schedule(long long atUs, std::uint8_t byte) {
    // Stays ordered by time; bytes due at the same moment keep the order they were scheduled in.
    auto it = std::upper_bound(m_rx.begin(), m_rx.end(), atUs,
                               [](long long t, const Pending& p) { return t < p.atUs; });
    m_rx.insert(it, Pending{atUs, byte});
}

int FakeLine::write(const std::uint8_t* data, int count, bool /*drain*/) {
    if (!m_open || count < 0) return -1;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t byte = data[i];
        const std::size_t index = m_sent.size();
        m_sent.push_back(byte);
        if (m_echo) {
            const bool corrupt =
                std::find(m_corruptEcho.begin(), m_corruptEcho.end(), index) != m_corruptEcho.end();
            schedule(m_nowUs, corrupt ? static_cast<std::uint8_t>(byte ^ 0x5A) : byte);
        }
        if (m_bytePeer) m_bytePeer(*this, byte);
        if (m_framePeer) feedFramePeer(byte);
        m_lastWriteUs = m_nowUs;
    }
    return count;
}

int FakeLine::readByte() {
    if (!m_open || !byteWaiting()) return -1;
    const std::uint8_t byte = m_rx.front().byte;
    m_rx.pop_front();
    return byte;
}

void FakeLine::clearInput() {
    // Only what has arrived is discarded; bytes scheduled for later are still on their way.
    while (byteWaiting()) m_rx.pop_front();
}

void FakeLine::waitForByte(int ms) {
    ++m_waits;
    if (ms <= 0 || (m_open && byteWaiting())) return;
    const long long until = m_nowUs + static_cast<long long>(ms) * 1000;
    if (m_open && !m_rx.empty() && m_rx.front().atUs < until)
        m_nowUs = m_rx.front().atUs;
    else
        m_nowUs = until;
}

void FakeLine::setFramePeer(FramePeer peer, double replyDelayMs) {
    m_framePeer = std::move(peer);
    m_replyDelayMs = replyDelayMs;
    m_frame.clear();
}

void FakeLine::deliver(const std::vector<std::uint8_t>& bytes, double delayMs, double gapMs) {
    const long long start = m_nowUs + static_cast<long long>(delayMs * 1000.0);
    const long long gap = static_cast<long long>(gapMs * 1000.0);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        schedule(start + static_cast<long long>(i) * gap, bytes[i]);
}

void FakeLine::feedFramePeer(std::uint8_t byte) {
    if (!m_frame.empty() && m_nowUs - m_lastWriteUs > kFrameGapUs) m_frame.clear();
    m_frame.push_back(byte);
    if (m_frame.size() < 2 || m_frame.size() < static_cast<std::size_t>(m_frame[1]) + 5) return;
    const std::vector<std::uint8_t> frame = std::move(m_frame);
    m_frame.clear();
    const std::vector<std::uint8_t> reply = m_framePeer(frame);
    if (!reply.empty()) deliver(reply, m_replyDelayMs);
}

LineFactory FakeLineFactory() {
    return [](int) { return std::make_unique<FakeLine>(); };
}

}  // namespace serial
