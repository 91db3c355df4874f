#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "capture/TrafficDecoder.h"
#include "cctalk/LinkObserver.h"
#include "traffic/TrafficStore.h"

namespace traffic {

// Everything the program does on the line, on one timeline: the bytes the bus monitor reads and
// the console's own transactions come in through the link observer, are kept as a capture (the
// bytes with their times) and decoded into the rows of a store. While held, decoded records wait
// and reach the store on release, so a paused view does not move yet loses nothing.
class TrafficCollector : public cctalk::LinkObserver {
public:
    // Milliseconds from any fixed origin, never going back.
    using Clock = std::function<double()>;

    explicit TrafficCollector(Clock clock, std::size_t cap = 1'000'000);

    // The link observer.
    void sent(const std::uint8_t* bytes, std::size_t count) override;
    void received(std::uint8_t byte) override;
    void transactionEnded(std::uint16_t status) override;
    void heard(const std::uint8_t* bytes, std::size_t count) override;

    // Decodes what came since the last call and lets the time up to now pass. Returns the number of
    // rows it added to the store (0 while held).
    std::size_t collect();
    void setHeld(bool held);
    bool held() const { return m_held; }

    // Forgets rows and capture alike; times start again from 0.
    void clear();

    // Writes the capture since the last clear; false with error set when it did not reach the file.
    bool saveCapture(const std::string& path, std::string& error) const;
    // Replaces everything with the capture read from in, decoded as it was live. A file that is not
    // a whole capture leaves everything as it was and returns false with error set.
    bool openCapture(std::istream& in, std::string& error);

    // Bytes a passive listener reads in one go carry the read's time alone, so the latency of a reply
    // to a request this program did not send is known only to the listener's read interval.
    static constexpr int kDefaultHeardStepMs = 10;
    void setHeardStepMs(int ms) { m_heardStepMs = static_cast<std::uint8_t>(std::clamp(ms, 1, 255)); }
    int heardStepMs() const { return m_heardStepMs; }

    const TrafficStore& store() const { return m_store; }
    // Bytes kept for the capture.
    std::size_t captureBytes() const { return m_bytes.size(); }
    // Milliseconds since the last clear, as the capture keeps them.
    double now() const;

private:
    struct Record {
        double timeMs;
        std::uint32_t at;
        std::uint32_t count;
        std::uint8_t flags;  // RowFlag kSent / kEchoFailed for the bytes of a request this program sent
    };
    struct Waiting {
        cctalk::DecodedFrame frame;
        std::uint8_t flags;
    };

    void add(double timeMs, const std::uint8_t* bytes, std::size_t count, std::uint8_t flags);
    void decode(const Record& record);
    void take(std::vector<cctalk::DecodedFrame>& frames);
    void store(const cctalk::DecodedFrame& frame, std::uint8_t flags);

    Clock m_clock;
    double m_originMs = 0;
    double m_lastMs = 0;
    std::vector<std::uint8_t> m_bytes;
    std::vector<Record> m_records;
    std::size_t m_decoded = 0;       // records fed to the decoder
    std::deque<std::size_t> m_sent;  // sent records whose request row has not come yet

    // The transaction in progress: its sent record and how much of the echo came back.
    bool m_inTransaction = false;
    std::size_t m_sentRecord = 0;
    std::size_t m_echoSeen = 0;
    bool m_echoDiffers = false;

    cctalk::TrafficDecoder m_decoder;
    std::vector<cctalk::DecodedFrame> m_out;
    std::deque<Waiting> m_waiting;
    bool m_held = false;
    std::uint8_t m_heardStepMs = kDefaultHeardStepMs;
    TrafficStore m_store;
    // Recent requests: the decoder's index and the row number it got, and its header.
    struct Request {
        std::uint64_t index;
        std::uint64_t seq;
        std::int16_t header;
        bool sent;  // by this program, so its reply was timed byte by byte
    };
    std::deque<Request> m_requests;
};

}  // namespace traffic
