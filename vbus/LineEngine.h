#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vbus/Bus.h"

namespace vbus {

struct LineSettings {
    int baud = 9600;
    bool paced = true;    // false: everything goes out at once, with no response delays
    double gapMs = 50.0;  // silence inside a frame after which its bytes are dropped
    // The host's port must run at baud, or at the rate a device switched to (113): at another
    // its frames reach the devices as noise (its own echo stays clean, being its own signal
    // looped back).
    bool hostRateMatters = false;
    // false on a real port: its bus interface loops the host's bytes back, the bus must not.
    bool echo = true;
};

// The bus interface between the host and the devices, with time passed in by the caller: it
// echoes the host's bytes, frames them by their length byte, hands good frames to the bus and
// lays every byte for the host on a timeline, one byte time apart (10 bits a byte) when paced.
class LineEngine {
public:
    static constexpr double kNever = std::numeric_limits<double>::infinity();
    // Bytes waiting for their time on the line, at most: beyond it the oldest unsent ones are
    // dropped (and logged once), so no host or master can make the queue grow without end.
    static constexpr std::size_t kMaxQueued = 64 * 1024;
    using LogFn = std::function<void(double nowMs, const std::string& line)>;
    // A good frame that no device answered (in master mode: the host's own answers).
    using FrameFn = std::function<void(const Bytes& frame, double endMs)>;

    LineEngine(Bus& bus, LineSettings settings);

    void setLog(LogFn log) { m_log = std::move(log); }
    void setUnansweredFrameHandler(FrameFn handler) { m_unanswered = std::move(handler); }

    // The rate the host's port is set to (0: unknown), as the terminal reports it. A host that
    // followed a device's switch (113) has its bytes and the answers paced at that rate.
    void setHostRate(int rate);
    // Bytes the host wrote, as they arrived at nowMs.
    void hostBytes(std::span<const std::uint8_t> bytes, double nowMs);
    // A frame (with its checksum) sent by the bus's own master: on the line to the host and to
    // the devices, whose answers follow it. Returns those answers.
    std::vector<Emission> sendAsMaster(const Bytes& frame, double nowMs);

    // The bytes whose time has come by nowMs, in order.
    Bytes takeDue(double nowMs);
    // As above, with the moment each byte was due (its end on the line) in times.
    Bytes takeDue(double nowMs, std::vector<double>& times);
    // When the next byte is due; kNever when nothing waits.
    double nextDueMs() const { return m_out.empty() ? kNever : m_out.front().first; }
    std::size_t queuedBytes() const { return m_out.size(); }
    // When everything put on the line so far has gone out.
    double lineFreeMs() const { return m_lineFreeMs; }
    // Queued bytes dropped because the queue was full.
    std::uint64_t droppedBytes() const { return m_dropped; }
    double byteMs() const { return m_byteMs; }
    Bus& bus() { return m_bus; }

private:
    // Puts bytes on the line from startMs on, or once the line is free; returns when the last one
    // has ended. Bytes not for the host still take their time on the line.
    double transmit(std::span<const std::uint8_t> bytes, double startMs, bool toHost, double gapMs = 0);
    double answer(const Bytes& frame, double endMs, const char* who, std::vector<Emission>* answers);
    // No device on the bus hears the host at its present rate.
    bool hostIsNoise() const;
    void log(double nowMs, const std::string& line) {
        if (m_log) m_log(nowMs, line);
    }

    Bus& m_bus;
    LineSettings m_settings;
    double m_byteMs;
    double m_lineFreeMs = 0;
    std::deque<std::pair<double, std::uint8_t>> m_out;
    std::uint64_t m_dropped = 0;
    Bytes m_frame;
    int m_hostRate = 0;
    bool m_noiseLogged = false;
    double m_lastHostByteMs = 0;
    // The no-resync fault: a half frame was kept across a gap, and once that ends in a bad frame
    // every byte is dropped until the host pauses.
    bool m_heldAcrossGap = false;
    bool m_misaligned = false;
    LogFn m_log;
    FrameFn m_unanswered;
};

// Decimal bytes separated by blanks.
std::string FrameText(std::span<const std::uint8_t> bytes);

}  // namespace vbus
