#include "doctor/Exchange.h"

#include <algorithm>
#include <cmath>

#include "cctalk/Frame.h"

namespace doctor {

namespace {

// A framed reply never holds more than this: 255 data bytes and the five around them.
constexpr std::size_t kMaxFramed = 260;

class Reader {
public:
    Reader(cctalk::Link& link, const Clock& clock) : m_link(link), m_clock(clock) {}

    // The next byte, or nullopt once deadlineMs has passed or the port has closed.
    bool next(double deadlineMs, TimedByte& out, bool& gone) {
        for (;;) {
            const int byte = m_link.sio.SioGetc(m_link.comPort);
            if (byte >= 0) {
                out = TimedByte{static_cast<std::uint8_t>(byte), m_clock()};
                return true;
            }
            if (!m_link.sio.isOpen(m_link.comPort)) {
                gone = true;
                return false;
            }
            const double left = deadlineMs - m_clock();
            if (left <= 0) return false;
            // Short waits keep each byte's time close to its arrival; the wait ends early on a byte.
            m_link.sio.SioWaitRx(m_link.comPort, std::clamp(static_cast<int>(std::ceil(left)), 1, 5));
        }
    }

private:
    cctalk::Link& m_link;
    const Clock& m_clock;
};

}  // namespace

int Exchange::echoDifferences() const {
    int differ = 0;
    for (std::size_t i = 0; i < echo.size() && i < sent.size(); ++i)
        if (echo[i].value != sent[i]) ++differ;
    return differ;
}

std::vector<std::uint8_t> Exchange::replyBytes() const {
    std::vector<std::uint8_t> bytes;
    for (const TimedByte& b : reply) bytes.push_back(b.value);
    return bytes;
}

bool Exchange::replyWhole() const {
    const std::vector<std::uint8_t> bytes = replyBytes();
    // Any form will do: whether a frame is whole is for its length byte to say.
    const cctalk::ParsedFrame frame = cctalk::ParseFrame(bytes, cctalk::ChecksumForm::Sum8);
    return frame.whole && frame.size == bytes.size();
}

bool Exchange::replyFramed(cctalk::ChecksumForm form) const {
    const std::vector<std::uint8_t> bytes = replyBytes();
    return cctalk::ParseFrame(bytes, form).exactly(bytes);
}

Exchange RunExchange(cctalk::Link& link, const Clock& clock, const cctalk::TCcFrame& request,
                     const ExchangeWaits& waits) {
    cctalk::TCcFrame work = request;
    const std::size_t count = std::min<std::size_t>(work.Count, 260);
    work.Count = static_cast<std::uint16_t>(count);
    cctalk::SealFrame(work, link.checksum);
    return RunRawExchange(link, clock,
                          {work.Bytes.begin(), work.Bytes.begin() + static_cast<std::ptrdiff_t>(count + 1)},
                          waits);
}

Exchange RunRawExchange(cctalk::Link& link, const Clock& clock, const std::vector<std::uint8_t>& bytes,
                        const ExchangeWaits& waits) {
    Exchange ex;
    ex.sent = bytes;
    link.sio.SioRxClear(link.comPort);
    ex.sentMs = clock();
    if (link.sio.SioPuts(link.comPort, ex.sent.data(), static_cast<int>(ex.sent.size())) < 0) {
        ex.lineGone = true;
        return ex;
    }

    Reader reader(link, clock);
    TimedByte byte;
    const double echoDeadline = ex.sentMs + waits.echoMs;
    while (ex.echo.size() < ex.sent.size() && reader.next(echoDeadline, byte, ex.lineGone))
        ex.echo.push_back(byte);
    if (!ex.echoComplete()) return ex;

    const double start = ex.echoEndMs();
    if (waits.windowMs > 0) {
        while (ex.reply.size() < kMaxCollected && reader.next(start + waits.windowMs, byte, ex.lineGone))
            ex.reply.push_back(byte);
        return ex;
    }
    std::size_t expected = kMaxFramed;
    double deadline = start + waits.firstByteMs;
    while (ex.reply.size() < expected && reader.next(deadline, byte, ex.lineGone)) {
        ex.reply.push_back(byte);
        if (ex.reply.size() == 2) expected = static_cast<std::size_t>(byte.value) + 5;
        deadline = byte.atMs + waits.gapMs;
    }
    return ex;
}

}  // namespace doctor
