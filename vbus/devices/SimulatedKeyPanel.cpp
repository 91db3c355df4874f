#include "vbus/devices/SimulatedKeyPanel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cctalk/Header.h"

namespace vbus {

using cctalk::Header;
using cctalk::Is;

SimulatedKeyPanel::SimulatedKeyPanel(std::uint8_t address, unsigned seed, double intervalMs, double holdMs,
                                     std::vector<std::uint8_t> script)
    : DeviceModel("keys", address, MakeIdentity("Keypad", "VB-KEY8", 0x470001), seed),
      m_intervalMs(intervalMs),
      m_holdMs(holdMs),
      m_script(std::move(script)),
      m_nextPressMs(intervalMs) {
    setPollingPriority(2, 10);
}

void SimulatedKeyPanel::push(std::uint8_t code) {
    // A host that stops reading loses the oldest events, not the newest.
    if (m_pending.size() == kMaxPending) m_pending.pop_front();
    m_pending.push_back(code);
}

void SimulatedKeyPanel::update(double nowMs) {
    if (m_intervalMs <= 0 || !std::isfinite(nowMs)) return;
    constexpr double kNever = std::numeric_limits<double>::infinity();
    // Only the last kMaxPending events are kept, so presses before the last kMaxPending + 1 leave no
    // trace: they are stepped over in one go (a script keeps its place), however many have come.
    if (m_nextPressMs <= nowMs) {
        const double presses = std::floor((nowMs - m_nextPressMs) / m_intervalMs) + 1;
        const double skipped = presses - static_cast<double>(kMaxPending + 1);
        if (!std::isfinite(skipped)) {
            // A period too small for the time passed to be counted: start afresh from now.
            m_nextPressMs = nowMs + m_intervalMs;
            m_releaseAtMs = -1;
        } else if (skipped > 0) {
            m_nextPressMs += skipped * m_intervalMs;
            if (!m_script.empty())
                m_scriptPos = static_cast<std::size_t>(std::fmod(static_cast<double>(m_scriptPos) + skipped,
                                                                 static_cast<double>(m_script.size())));
            m_releaseAtMs = -1;
        }
    }
    // Bounded as well for a period too small to move the clock at this time.
    for (std::size_t steps = 0; steps < 4 * (kMaxPending + 2); ++steps) {
        const double releaseAt = m_releaseAtMs >= 0 ? m_releaseAtMs : kNever;
        if (std::min(releaseAt, m_nextPressMs) > nowMs) break;
        if (releaseAt <= m_nextPressMs) {
            push(static_cast<std::uint8_t>(m_heldCode + 128));
            m_releaseAtMs = -1;
            continue;
        }
        if (!m_script.empty()) {
            push(m_script[m_scriptPos]);
            m_scriptPos = (m_scriptPos + 1) % m_script.size();
        } else {
            m_heldCode = static_cast<std::uint8_t>(9 + random()() % 8);
            push(m_heldCode);
            // A hold longer than the interval still releases the key before the next press.
            m_releaseAtMs = m_nextPressMs + std::min(m_holdMs, m_intervalMs);
        }
        m_nextPressMs += m_intervalMs;
    }
    if (m_nextPressMs <= nowMs) {
        m_nextPressMs = nowMs + m_intervalMs;
        m_releaseAtMs = -1;
    }
}

std::optional<Answer> SimulatedKeyPanel::handle(const Request& request, double nowMs) {
    if (!Is(request.header, Header::KeypadControl)) return std::nullopt;
    update(nowMs);
    Bytes events(m_pending.begin(), m_pending.end());
    m_pending.clear();
    return Ack(std::move(events));
}

void SimulatedKeyPanel::reset(double nowMs) {
    update(nowMs);
    m_pending.clear();
}

}  // namespace vbus
