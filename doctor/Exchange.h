#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "cctalk/Transact.h"

namespace doctor {

// Milliseconds from any fixed start: the steady clock on a real line, the fake line's virtual clock
// in tests.
using Clock = std::function<double()>;

struct TimedByte {
    std::uint8_t value = 0;
    double atMs = 0;  // when it was read
};

// How long each part of an exchange may take. Every read is bounded by these and by a byte count,
// so a line that babbles without end cannot hold a check.
struct ExchangeWaits {
    double echoMs = 500;        // for the whole echo, from the moment the frame was written
    double firstByteMs = 1000;  // for a reply's first byte, after the echo
    double gapMs = 100;         // between a reply's bytes
    double windowMs = 0;        // collecting (address polls): the whole time answers may come
};

// One request and what came back, each byte with its time: what the checks judge.
struct Exchange {
    std::vector<std::uint8_t> sent;  // the frame with its checksum, as it went out
    double sentMs = 0;
    std::vector<TimedByte> echo;
    std::vector<TimedByte> reply;
    bool lineGone = false;  // the port closed under the exchange (the device went away)

    bool echoComplete() const { return echo.size() == sent.size(); }
    // Echo bytes that came back different from the ones sent.
    int echoDifferences() const;
    bool echoClean() const { return echoComplete() && echoDifferences() == 0; }
    double echoEndMs() const { return echo.empty() ? sentMs : echo.back().atMs; }
    std::vector<std::uint8_t> replyBytes() const;
    // As many reply bytes as the reply's length byte says a frame has.
    bool replyWhole() const;
    // A whole framed reply whose checksum holds in the form given.
    bool replyFramed(cctalk::ChecksumForm form) const;
};

// At most this many bytes are kept from a collecting read; the rest end it.
constexpr std::size_t kMaxCollected = 256;

// Sends the request in the link's checksum form, reads the echo and then either a framed reply
// (waits.windowMs == 0) or every answer within the window. Transact is left alone: this is the
// same exchange with each byte's time kept.
Exchange RunExchange(cctalk::Link& link, const Clock& clock, const cctalk::TCcFrame& request,
                     const ExchangeWaits& waits);
// The same with the bytes sent exactly as given: a half frame or a wrong checksum, as a conformance
// check needs them.
Exchange RunRawExchange(cctalk::Link& link, const Clock& clock, const std::vector<std::uint8_t>& bytes,
                        const ExchangeWaits& waits);

// Ten bits a byte.
inline double ByteMs(int baud) {
    return baud > 0 ? 10000.0 / baud : 0.0;
}

}  // namespace doctor
