#include "vbus/TrafficDriver.h"

#include "cctalk/Frame.h"

namespace vbus {

using cctalk::Header;

namespace {

constexpr std::uint8_t kHost = cctalk::kHostAddress;
constexpr std::uint8_t kMemory = 2, kHopper = 3, kLamps = 5, kCoins = 10, kBills = 40, kKeys = 71,
                       kDisplay = 100;
constexpr std::size_t kRound = 10;

}  // namespace

TrafficDriver::TrafficDriver(LineEngine& engine, double intervalMs)
    : m_engine(engine), m_intervalMs(intervalMs) {}

Bytes TrafficDriver::nextFrame() {
    if (!m_started) {
        // A controller first finds out who is on the bus.
        m_started = true;
        return BuildFrame(0, kHost, Header::AddressPoll);
    }
    const std::size_t step = m_step++;
    switch (step % kRound) {
        case 0:
            return BuildFrame(kCoins, kHost, Header::SimplePoll);
        case 1:
            return BuildFrame(kCoins, kHost, Header::ReadBufferedCredit);
        case 2:
            return BuildFrame(kBills, kHost, Header::ReadBufferedBillEvents);
        case 3:
            return BuildFrame(kKeys, kHost, Header::KeypadControl);
        case 4: {
            Bytes lamps(10, 0);
            lamps[4] = m_lamps;
            return BuildFrame(kLamps, kHost, Header::LatchOutputLines, lamps);
        }
        case 5: {
            // Six digits counting the rounds, then the ring dark.
            Bytes picture(16, 0);
            std::uint64_t n = step / kRound;
            for (int i = 5; i >= 0; --i, n /= 10)
                picture[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n % 10);
            return BuildFrame(kDisplay, kHost, Header::LatchOutputLines, picture);
        }
        case 6:
            return BuildFrame(kHopper, kHost, Header::RequestHopperStatus);
        case 7:
            // A payout once a few credits have come in: enable the hopper now, dispense next.
            if (m_credits >= 2) return BuildFrame(kHopper, kHost, Header::EnableHopper, Bytes{165});
            return BuildFrame(kMemory, kHost, Header::SimplePoll);
        case 8:
            if (m_credits >= 2) {
                m_credits = 0;
                ++m_payouts;
                Bytes dispense(8, 0);  // the cipher the simulated hopper does not check
                dispense.push_back(1);
                return BuildFrame(kHopper, kHost, Header::DispenseHopperCoins, dispense);
            }
            return BuildFrame(6, kHost, Header::SimplePoll);
        default:
            return BuildFrame(kMemory, kHost, Header::ReadDataBlock,
                              Bytes{0, static_cast<std::uint8_t>(step % 256), 8});
    }
}

void TrafficDriver::tick(double nowMs) {
    if (nowMs < m_nextMs) return;
    const Bytes frame = nextFrame();
    ++m_framesSent;
    for (const Emission& e : m_engine.sendAsMaster(frame, nowMs)) {
        const auto reply = ParseRequest(e.bytes);
        if (!reply || reply->destination != kHost || !cctalk::Is(reply->header, Header::Ack)) continue;
        if (frame[0] == kKeys && cctalk::Is(frame[3], Header::KeypadControl)) {
            // Key presses mirrored onto the lamps, as a machine would.
            for (auto code : reply->data) {
                if (code >= 9 && code <= 16) m_lamps |= static_cast<std::uint8_t>(1u << (code - 9));
                if (code >= 137 && code <= 144) m_lamps &= static_cast<std::uint8_t>(~(1u << (code - 137)));
            }
        }
        if (frame[0] == kCoins && cctalk::Is(frame[3], Header::ReadBufferedCredit) && !reply->data.empty()) {
            const std::uint8_t events = reply->data[0];
            m_credits =
                static_cast<std::uint8_t>(m_credits + static_cast<std::uint8_t>(events - m_coinEvents));
            m_coinEvents = events;
        }
    }
    m_nextMs = nowMs + m_intervalMs;
}

}  // namespace vbus
