#include "vbus/MasterDriver.h"

#include <algorithm>

#include "cctalk/Frame.h"

namespace vbus {

using cctalk::Header;
using cctalk::ToByte;

namespace {

constexpr std::uint8_t kHopper = 3, kLamps = 5, kKeys = 71, kCoins = 10, kMemory = 2;
constexpr std::size_t kSteps = 6;

}  // namespace

MasterDriver::MasterDriver(LineEngine& engine, std::uint8_t pollAddress, double intervalMs, LogFn log)
    : m_engine(engine), m_pollAddress(pollAddress), m_intervalMs(intervalMs), m_log(std::move(log)) {}

void MasterDriver::closePoll(double nowMs) {
    if (!m_awaiting) return;
    m_awaiting = false;
    if (m_log) m_log(nowMs, "host at " + std::to_string(m_pollAddress) + " did not answer the simple poll");
}

void MasterDriver::tick(double nowMs) {
    if (nowMs < m_nextMs) return;
    closePoll(nowMs);
    const std::uint8_t host = cctalk::kHostAddress;
    switch (m_step++ % kSteps) {
        case 0: {
            const Bytes frame = BuildFrame(m_pollAddress, host, Header::SimplePoll);
            m_engine.sendAsMaster(frame, nowMs);
            m_awaiting = true;
            ++m_pollsSent;
            break;
        }
        case 1:
            m_engine.sendAsMaster(BuildFrame(kHopper, host, Header::RequestHopperStatus), nowMs);
            break;
        case 2: {
            for (const auto& e :
                 m_engine.sendAsMaster(BuildFrame(kKeys, host, Header::KeypadControl), nowMs)) {
                auto reply = ParseRequest(e.bytes);
                if (!reply) continue;
                for (auto code : reply->data) {
                    if (code >= 9 && code <= 16) m_lamps |= static_cast<std::uint8_t>(1u << (code - 9));
                    if (code >= 137 && code <= 144)
                        m_lamps &= static_cast<std::uint8_t>(~(1u << (code - 137)));
                }
            }
            break;
        }
        case 3: {
            Bytes lamps(10, 0);
            lamps[4] = m_lamps;
            m_engine.sendAsMaster(BuildFrame(kLamps, host, Header::LatchOutputLines, lamps), nowMs);
            break;
        }
        case 4:
            m_engine.sendAsMaster(BuildFrame(kCoins, host, Header::ReadBufferedCredit), nowMs);
            break;
        default: {
            const Bytes data{static_cast<std::uint8_t>(m_memoryCursor >> 8),
                             static_cast<std::uint8_t>(m_memoryCursor), m_lamps};
            m_memoryCursor = static_cast<std::uint16_t>((m_memoryCursor + 1) % 8192);
            m_engine.sendAsMaster(BuildFrame(kMemory, host, Header::WriteDataBlock, data), nowMs);
            break;
        }
    }
    // A controller waits for the line to be free before its next frame, whatever the interval.
    m_nextMs = std::max(nowMs + m_intervalMs, m_engine.lineFreeMs());
}

void MasterDriver::hostFrame(const Bytes& frame, double endMs) {
    auto reply = ParseRequest(frame);
    if (!m_awaiting || !reply || reply->destination != cctalk::kHostAddress) return;
    std::string what = reply->header == ToByte(Header::Ack)    ? "ACK"
                       : reply->header == ToByte(Header::Nak)  ? "NAK"
                       : reply->header == ToByte(Header::Busy) ? "BUSY"
                                                               : "header " + std::to_string(reply->header);
    std::string line =
        "host answered the simple poll with " + what + " from address " + std::to_string(reply->source);
    if (reply->source != m_pollAddress) line += " (polled " + std::to_string(m_pollAddress) + ")";
    m_awaiting = false;
    ++m_pollsAnswered;
    if (m_log) m_log(endMs, line);
}

}  // namespace vbus
