#include "monitor/FrameTracker.h"

#include "state/SharedData.h"

void MonitorText::append(const std::string& s) {
    if (s.empty()) return;
    m_text += s;
    m_atLineStart = s.back() == '\n';
}

void MonitorText::addLine(const std::string& s) {
    if (m_atLineStart) {
        m_text += s;
        m_text += '\n';
        m_atLineStart = true;
    } else {
        m_text += '\n';
        m_text += s;
        m_atLineStart = s.empty();
    }
}

void FrameTracker::onByte(std::uint8_t b, bool shown, MonitorText& out) {
    SharedData& s = m_state;
    s.SpyIdleTicks = 0;
    const std::string decimal = " " + std::to_string(b);
    switch (s.FrameState) {
        case 0:
            s.FrameState = 1;
            s.SpySum = b;
            // Kept even when nothing is shown, so that a frame begun while "ACTIV" was down and
            // finished after it is not told with the direction of an older frame.
            s.SpyFromMaster = b != 1;
            if (shown) {
                out.setColour(MonitorText::Colour::Red);
                out.append(decimal);
            }
            break;
        case 1:
            s.FrameState = 2;
            s.SpyRemaining = b;
            s.SpySum = static_cast<std::uint8_t>(s.SpySum + b);
            if (shown) out.append(decimal);
            break;
        case 2:
            s.FrameState = 3;
            s.SpySum = static_cast<std::uint8_t>(s.SpySum + b);
            if (shown) out.append(decimal);
            break;
        case 3:
            s.FrameState = s.SpyRemaining > 0 ? 4 : 5;
            s.SpySum = static_cast<std::uint8_t>(s.SpySum + b);
            if (shown) out.append(decimal);
            break;
        case 4:
            s.SpyRemaining = static_cast<std::uint8_t>(s.SpyRemaining - 1);
            if (s.SpyRemaining == 0) s.FrameState = 5;
            s.SpySum = static_cast<std::uint8_t>(s.SpySum + b);
            if (shown) out.append(decimal);
            break;
        default:
            // The checksum; the state never holds more than 5.
            s.SpySum = static_cast<std::uint8_t>(s.SpySum + b);
            s.FrameState = 0;
            if (shown) {
                out.setColour(MonitorText::Colour::Black);
                out.append(decimal);
                out.append(s.SpyFromMaster ? "     Master" : "     Slave");
                out.append(s.SpySum == 0 ? "   > OK" : "   > NOT OK");
                out.addLine(">>");
            }
            break;
    }
}

void FrameTracker::onNothingWaiting(int intervalMs, MonitorText& out) {
    SharedData& s = m_state;
    if (s.FrameState > 0) s.SpyIdleTicks = static_cast<std::uint16_t>(s.SpyIdleTicks + 1);
    if (intervalMs > 0 && static_cast<double>(s.SpyIdleTicks) > 60.0 / intervalMs) {
        s.FrameState = 0;
        out.addLine("???????");
        out.addLine("-");
        s.SpyIdleTicks = 0;
    }
}
