#include "cctalk/Transact.h"

#include <algorithm>
#include <span>

namespace cctalk {

namespace {

// The checksum needs a place after the bytes sent.
constexpr std::uint16_t kMaxCount = 261;
// A collecting read keeps the bytes of this many positions; the rest of the area stays unused.
constexpr int kCollectPositions = 256;
// No poll has more answers than the area holds, so a line that goes on sending once it is full is
// babbling (a broken device, a line held in break), not answering; after this many dropped bytes
// the read ends rather than wait for a quiet that may never come.
constexpr int kCollectDropLimit = 256;

// Reads one byte, or counts an empty read and waits. The wait ends early when a byte comes, so
// a silent line costs the full wait while an answering one costs little more than its own time.
class Reader {
public:
    explicit Reader(Link& link) : m_sio(link.sio), m_port(link.comPort), m_observer(link.observer) {}

    int next(int waitMs) {
        const int byte = m_sio.SioGetc(m_port);
        if (byte >= 0) {
            m_empty = 0;
            if (m_observer) m_observer->received(static_cast<std::uint8_t>(byte));
            return byte;
        }
        ++m_empty;
        m_sio.SioWaitRx(m_port, waitMs);
        return -1;
    }
    bool emptyBeyond(int limit) const { return m_empty > limit; }
    // Lets the reads after a timeout end at their first empty read, however short the timeout was.
    void passLimit(int limit) { m_empty = std::max(m_empty, limit + 1); }

private:
    serial::Sio& m_sio;
    int m_port;
    LinkObserver* m_observer;
    int m_empty = 0;  // consecutive empty reads, across the phases of one transaction
};

}  // namespace

void Transact(Link& link, const TCcFrame& request, TCcFrame& reply) {
    TCcFrame work = request;
    // Callers keep Count within the frame; a larger one is cut rather than let it write past it.
    work.Count = std::min(work.Count, kMaxCount);
    const std::uint8_t destination = work.Bytes[0];
    const std::uint8_t header = work.Bytes[3];
    const bool collecting = IsAddressFinding(header);

    // Cleared first, so that positions no byte reaches hold zeros and never stale memory.
    TCcFrame area{};

    if (work.Count == 0) {
        // Nothing was sent, so there is no reply to judge: a cleared area would otherwise read
        // as an ACK from address 0.
        reply = area;
        return;
    }

    const int port = link.comPort;
    link.sio.SioRxClear(port);

    const bool crc16 = link.checksum == ChecksumForm::Crc16;
    SealFrame(work, link.checksum);
    for (std::uint16_t i = 0; i <= work.Count; ++i) link.sio.SioPutc(port, work.Bytes[i]);
    if (link.observer) link.observer->sent(work.Bytes.data(), work.Count + 1u);

    Reader reader(link);
    bool noEcho = false, checksumError = false, timeout = false;
    std::uint16_t replyCount = 0;

    // Echo: the frame and its checksum come back from our own receiver.
    for (int i = 0; i <= work.Count;) {
        const int byte = reader.next(kWaitMs);
        if (byte >= 0) {
            area.Bytes[i++] = static_cast<std::uint8_t>(byte);
        } else if (reader.emptyBeyond(kEchoEmptyReads)) {
            noEcho = true;
            break;
        }
    }
    if (!noEcho)
        noEcho = !std::equal(area.Bytes.begin(), area.Bytes.begin() + work.Count + 1, work.Bytes.begin());

    if (!noEcho) {
        // First reply byte.
        int position = 0;
        std::uint8_t replySum = 0;
        replyCount = 1;
        while (true) {
            const int byte = reader.next(link.firstByte.waitMs);
            if (byte >= 0) {
                area.Bytes[position++] = static_cast<std::uint8_t>(byte);
                replySum = static_cast<std::uint8_t>(byte);
                break;
            }
            if (reader.emptyBeyond(link.firstByte.reads)) {
                timeout = true;
                reader.passLimit(std::max(kGapEmptyReads, link.collectQuiet.reads));
                break;
            }
        }
        // After a timeout the reads below still run once, with the counter past every limit; a
        // byte arriving in that read is stored, but the timeout decides the outcome.
        if (!collecting) {
            replyCount = 4;
            // The read after a timeout waits as long as the reads before it, so a short first-byte
            // wait is not followed by a long one.
            const int gapWaitMs = timeout ? link.firstByte.waitMs : kWaitMs;
            while (position <= replyCount) {
                const int byte = reader.next(gapWaitMs);
                if (byte >= 0) {
                    area.Bytes[position] = static_cast<std::uint8_t>(byte);
                    if (position == 1) replyCount = static_cast<std::uint16_t>(byte + 4);
                    replySum = static_cast<std::uint8_t>(replySum + byte);
                    ++position;
                } else if (reader.emptyBeyond(kGapEmptyReads)) {
                    timeout = true;
                    break;
                }
            }
            // The 8-bit form sums only the bytes of this phase, so a reply cut short is judged by what
            // came and not by echoed bytes still in the area; a whole reply reads the same either way.
            const std::span<const std::uint8_t> received(area.Bytes.data(), replyCount + 1u);
            checksumError = crc16 ? !ParseFrame(received, ChecksumForm::Crc16).holds : replySum != 0;
        } else {
            // Any number of devices may answer with bare bytes; only a long quiet ends the read.
            // Once 256 bytes are stored, further ones are read and dropped until that quiet.
            int dropped = 0;
            while (true) {
                const int byte = reader.next(link.collectQuiet.waitMs);
                if (byte >= 0) {
                    if (position < kCollectPositions)
                        area.Bytes[position++] = static_cast<std::uint8_t>(byte);
                    else if (++dropped >= kCollectDropLimit)
                        break;
                } else if (reader.emptyBeyond(link.collectQuiet.reads)) {
                    break;
                }
            }
            std::fill(area.Bytes.begin() + position, area.Bytes.begin() + kCollectPositions, 0);
        }
    }

    std::uint16_t status = 0;
    if (noEcho) status |= lsNoEcho;
    if (checksumError) status |= lsChecksum;
    if (timeout) status |= lsTimeout;
    // The header bits are judged from whatever the area holds, after a failure too.
    if (!collecting) {
        if (!crc16 && area.Bytes[2] != destination) status |= lsBadAddress;
        if (area.Bytes[3] == kHeaderAck) status |= lsAck;
        if (area.Bytes[3] == kHeaderNak) status |= lsNack;
        if (area.Bytes[3] == kHeaderBusy) status |= lsBusy;
    }

    area.Status = status;
    area.Count = (status & (lsNoEcho | lsChecksum | lsTimeout)) ? 0 : replyCount;
    reply = area;
    if (link.observer) link.observer->transactionEnded(status);
}

}  // namespace cctalk
