#include "vbus/LineEngine.h"

#include <algorithm>
#include <utility>

#include "cctalk/Frame.h"

namespace vbus {

std::string FrameText(std::span<const std::uint8_t> bytes) {
    // A secret's data and the checksum that would give it away are starred.
    const bool sum8 = cctalk::ParseFrame(bytes, cctalk::ChecksumForm::Sum8).holds.has_value();
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!text.empty()) text += ' ';
        text += cctalk::ShowableByte(bytes, i, sum8) ? std::to_string(bytes[i]) : "*";
    }
    return text;
}

namespace {

// Ten bits a byte: start, eight data, stop.
double ByteMsAt(int rate, bool paced) {
    return paced ? 10.0 * 1000.0 / rate : 0.0;
}

}  // namespace

LineEngine::LineEngine(Bus& bus, LineSettings settings)
    : m_bus(bus), m_settings(settings), m_byteMs(ByteMsAt(settings.baud, settings.paced)) {
    if (settings.hostRateMatters) m_bus.setLineRate(settings.baud);
}

void LineEngine::setHostRate(int rate) {
    m_hostRate = rate;
    m_bus.setHostRate(rate);
    const auto& devices = m_bus.devices();
    const bool followed = rate > 0 && std::any_of(devices.begin(), devices.end(),
                                                  [rate](const auto& d) { return d->baudRate() == rate; });
    m_byteMs = ByteMsAt(followed ? rate : m_settings.baud, m_settings.paced);
}

bool LineEngine::hostIsNoise() const {
    if (!m_settings.hostRateMatters || m_hostRate <= 0 || m_hostRate == m_settings.baud) return false;
    const auto& devices = m_bus.devices();
    return std::none_of(devices.begin(), devices.end(), [this](const auto& d) { return m_bus.hears(*d); });
}

double LineEngine::transmit(std::span<const std::uint8_t> bytes, double startMs, bool toHost, double gapMs) {
    double t = std::max(startMs, m_lineFreeMs);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t b = bytes[i];
        t += m_byteMs + (i > 0 ? gapMs : 0.0);
        if (toHost) m_out.emplace_back(t, b);
    }
    m_lineFreeMs = t;
    if (m_out.size() > kMaxQueued) {
        if (m_dropped == 0) log(startMs, "output queue full: oldest unsent bytes dropped");
        m_dropped += m_out.size() - kMaxQueued;
        m_out.erase(m_out.begin(), m_out.begin() + static_cast<std::ptrdiff_t>(m_out.size() - kMaxQueued));
    }
    return t;
}

void LineEngine::hostBytes(std::span<const std::uint8_t> bytes, double nowMs) {
    const Faults& faults = m_bus.faults();
    const bool echoes = m_settings.echo && !faults.noEcho;
    if (hostIsNoise()) {
        // The devices sample the host's bits at the wrong rate and hear garbage, so they stay
        // silent; the interface still loops the host's own signal back unchanged.
        for (auto b : bytes) transmit({&b, 1}, nowMs, echoes);
        m_frame.clear();
        if (!m_noiseLogged)
            log(nowMs, "<- host at " + std::to_string(m_hostRate) + " baud on a " +
                           std::to_string(m_settings.baud) + " baud line: noise to the devices");
        m_noiseLogged = true;
        return;
    }
    m_noiseLogged = false;
    for (auto b : bytes) {
        const bool gap = nowMs - m_lastHostByteMs > m_settings.gapMs;
        if (m_misaligned && gap) m_misaligned = false;
        if (!m_frame.empty() && gap) {
            if (faults.noResync) {
                m_heldAcrossGap = true;
            } else {
                log(nowMs, "<- " + FrameText(m_frame) + " : broke off, dropped");
                m_frame.clear();
            }
        }
        m_lastHostByteMs = nowMs;
        if (m_misaligned) {
            // Out of step after a half frame was held: the rest of this burst is garbage to the devices.
            transmit({&b, 1}, nowMs, echoes);
            continue;
        }
        std::uint8_t echo = b;
        if (faults.corruptEchoAt == static_cast<int>(m_frame.size())) echo = static_cast<std::uint8_t>(~b);
        const double endMs = transmit({&echo, 1}, nowMs, echoes);
        m_frame.push_back(b);
        const cctalk::ParsedFrame read = cctalk::ParseFrame(m_frame, cctalk::kEitherForm);
        if (read.whole) {
            const bool holds = read.holds.has_value();
            Bytes frame;
            frame.swap(m_frame);
            if (!holds && faults.answerBadChecksum && frame.size() >= 5 && !m_bus.clearAt(frame)) {
                log(nowMs, "<- " + FrameText(frame) + " : bad checksum, answered all the same");
                cctalk::SealFrame(frame, cctalk::ChecksumForm::Sum8);
            } else if (!holds && !m_bus.clearAt(frame)) {
                log(nowMs, "<- " + FrameText(frame) + " : bad checksum, ignored");
                m_misaligned = std::exchange(m_heldAcrossGap, false);
                continue;
            }
            m_heldAcrossGap = false;
            answer(frame, endMs, "<- ", nullptr);
        }
    }
}

double LineEngine::answer(const Bytes& frame, double endMs, const char* who, std::vector<Emission>* answers) {
    // An enciphered frame is logged as its device read it (before a switch of its code), so a
    // code in it is starred as ever.
    std::string line = who + FrameText(frame) + " ->";
    if (!cctalk::ParseFrame(frame, cctalk::kEitherForm).holds)
        if (const auto clear = m_bus.clearAt(frame))
            line = who + std::string("(enciphered) ") + FrameText(*clear) + " ->";
    auto emissions = m_bus.route(frame, endMs);
    if (emissions.empty()) {
        // A master frame nobody simulated takes is meant for the host, whose answer comes later.
        line += answers ? " left to the host" : " no answer";
        if (m_unanswered) m_unanswered(frame, endMs);
    }
    double lastMs = endMs;
    for (std::size_t i = 0; i < emissions.size(); ++i) {
        const auto& e = emissions[i];
        const double delayMs = (m_settings.paced ? e.delayMs : 0.0) + e.lateMs;
        lastMs = transmit(e.bytes, endMs + delayMs, true, e.byteGapMs);
        line += (i ? ", " : " ") + FrameText(e.bytes) + " (" + e.from;
        if (auto* d = m_bus.deviceAt(frame[0]); d && !d->describe().empty()) line += ": " + d->describe();
        line += ")";
    }
    log(endMs, line);
    if (answers) *answers = std::move(emissions);
    return lastMs;
}

std::vector<Emission> LineEngine::sendAsMaster(const Bytes& frame, double nowMs) {
    const double endMs = transmit(frame, nowMs, true);
    std::vector<Emission> emissions;
    answer(frame, endMs, "master ", &emissions);
    return emissions;
}

Bytes LineEngine::takeDue(double nowMs, std::vector<double>& times) {
    times.clear();
    for (auto it = m_out.begin(); it != m_out.end() && it->first <= nowMs; ++it) times.push_back(it->first);
    return takeDue(nowMs);
}

Bytes LineEngine::takeDue(double nowMs) {
    Bytes due;
    while (!m_out.empty() && m_out.front().first <= nowMs) {
        due.push_back(m_out.front().second);
        m_out.pop_front();
    }
    return due;
}

}  // namespace vbus
