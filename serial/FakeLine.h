#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "serial/Line.h"

namespace serial {

// A scripted line for tests, with a virtual clock: waits advance the clock instead of sleeping,
// so a one-second timeout costs no real time and tests can assert virtual durations.
//
// Every byte written is recorded in sent(); by default it is echoed back at once, as the bus
// interface does. A peer function sees each written byte and may schedule bytes to be received
// (deliver). A frame peer collects the written bytes into ccTalk frames by their length byte and
// answers each whole frame, which is how the device models of the virtual bus plug in.
class FakeLine : public Line {
public:
    using BytePeer = std::function<void(FakeLine& line, std::uint8_t byte)>;
    // Gets one whole frame (destination .. checksum) and returns the reply bytes (maybe none).
    using FramePeer = std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>& frame)>;

    FakeLine() = default;

    // Line
    bool open() override;
    void close() override;
    bool isOpen() const override { return m_open; }
    bool setBaudRate(int rate) override;
    bool setFrame(int parityCode, int stopCode, int dataBits) override;
    bool setDtr(bool on) override;
    bool setRts(bool on) override;
    int write(const std::uint8_t* data, int count, bool drain) override;
    int readByte() override;
    void clearInput() override;
    void waitForByte(int ms) override;

    // Script
    void setOpenable(bool openable) { m_openable = openable; }
    void setEcho(bool echo) { m_echo = echo; }
    // Replaces the echoed byte at index n (0-based, counting every byte written) by a different value.
    void corruptEchoAt(std::size_t n) { m_corruptEcho.push_back(n); }
    void setBytePeer(BytePeer peer) { m_bytePeer = std::move(peer); }
    // Answers each frame after delayMs of virtual time (from the frame's last byte).
    void setFramePeer(FramePeer peer, double replyDelayMs = 2.0);
    // Schedules bytes to become readable delayMs after now, one after the other.
    void deliver(const std::vector<std::uint8_t>& bytes, double delayMs = 0.0, double gapMs = 0.0);

    // Observation
    double nowMs() const { return m_nowUs / 1000.0; }
    void advanceMs(double ms) { m_nowUs += static_cast<long long>(ms * 1000.0); }
    const std::vector<std::uint8_t>& sent() const { return m_sent; }
    void clearSent() { m_sent.clear(); }
    int baudRate() const { return m_baud; }
    int dataBits() const { return m_dataBits; }
    int parityCode() const { return m_parity; }
    int stopCode() const { return m_stop; }
    bool dtr() const { return m_dtr; }
    bool rts() const { return m_rts; }
    int openCount() const { return m_openCount; }
    int closeCount() const { return m_closeCount; }
    int waitCount() const { return m_waits; }
    std::size_t pendingRx() const { return m_rx.size(); }

private:
    struct Pending {
        long long atUs;
        std::uint8_t byte;
    };
    void feedFramePeer(std::uint8_t byte);
    void schedule(long long atUs, std::uint8_t byte);
    bool byteWaiting() const { return !m_rx.empty() && m_rx.front().atUs <= m_nowUs; }

    bool m_openable = true;
    bool m_open = false;
    bool m_echo = true;
    int m_baud = 0, m_dataBits = 0, m_parity = -1, m_stop = -1;
    bool m_dtr = false, m_rts = false;
    int m_openCount = 0, m_closeCount = 0, m_waits = 0;
    long long m_nowUs = 0;
    std::vector<std::uint8_t> m_sent;
    std::vector<std::size_t> m_corruptEcho;
    std::deque<Pending> m_rx;  // ordered by time
    BytePeer m_bytePeer;
    FramePeer m_framePeer;
    double m_replyDelayMs = 2.0;
    std::vector<std::uint8_t> m_frame;
    long long m_lastWriteUs = 0;
};

// Lines for a Sio in tests: every port gets its own FakeLine, reached through Sio::line(port).
LineFactory FakeLineFactory();

}  // namespace serial
