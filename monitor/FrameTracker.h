#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct SharedData;

// The text one monitor tick adds to the memo, kept apart from the widget so that a tick costs one
// append however long the log already is. The memo's whole text T is never read: only whether it
// is empty or ends in a line break, which decides how a line is added.
class MonitorText {
public:
    enum class Colour { Red, Black };

    // atLineStart: the memo is empty or its text ends in a line break.
    explicit MonitorText(bool atLineStart) : m_atLineStart(atLineStart) {}

    // T becomes T + s.
    void append(const std::string& s);
    // T + s + break on an empty text or after a break; T + break + s otherwise.
    void addLine(const std::string& s);
    // The font colour of the whole memo once this batch is written.
    void setColour(Colour colour) { m_colour = colour; }

    const std::string& text() const { return m_text; }
    std::optional<Colour> colour() const { return m_colour; }
    bool atLineStart() const { return m_atLineStart; }

private:
    std::string m_text;
    bool m_atLineStart;
    std::optional<Colour> m_colour;
};

// Groups the bytes on the line into frames (destination, length, source, header, data, checksum)
// and writes them as the monitor shows them. Its state lives in the shared state, because the
// responder on page "Provjera" reads and writes the same FrameState and LastRx.
class FrameTracker {
public:
    explicit FrameTracker(SharedData& state) : m_state(state) {}

    // A byte read from the line; it ends any silence. With shown false only the state and the sum
    // advance.
    void onByte(std::uint8_t b, bool shown, MonitorText& out);
    // A read that found nothing waiting. Inside a frame, more than 60 ms worth of such reads
    // (at one read per tick of intervalMs) abandon the frame and say so, whether shown or not.
    void onNothingWaiting(int intervalMs, MonitorText& out);

private:
    SharedData& m_state;
};
