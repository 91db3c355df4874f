#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cctalk/EncryptedFrame.h"

namespace cctalk {

// How a decoded record's checksum read.
enum class ChecksumVerdict {
    None,   // not a whole frame (partial, skipped, address answer, unanswered)
    Ok,     // the 8-bit sum
    Crc16,  // the 8-bit sum fails but the CRC-16 form holds (no source address travels)
    Bad,    // neither
    // Neither, in the CRC-16 shape, again and again at one address: a device with packet
    // encryption heard without its code ("encrypted?").
    Encrypted,
};

enum class FrameKind {
    Request,        // a whole frame to a device (destination not 1)
    Reply,          // a whole frame to the host (destination 1)
    Partial,        // a frame cut by a silence of more than the inter-byte gap
    Skipped,        // bytes passed over to find the next frame that checks
    AddressAnswer,  // one bare byte answering an address poll or clash: the answering address
    Unanswered,     // a request whose reply window passed with no reply
};

// One record of decoded traffic. Fields a record of its kind does not have are -1, empty or unset.
struct DecodedFrame {
    std::uint64_t index = 0;  // 0, 1, 2 ... in the order the decoder yields records
    FrameKind kind = FrameKind::Request;
    double timeMs = 0;  // first byte; for Unanswered the moment the window passed
    double endMs = 0;   // last byte; for Unanswered as timeMs
    int destination = -1;
    int source = -1;  // a CRC-16 frame's source is implied: 1 for a request, the asked device for a reply
    int header = -1;
    std::string_view name;  // header name (reply names ACK/NAK/BUSY); static storage
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> bytes;  // every byte of the record as it came on the line
    ChecksumVerdict checksum = ChecksumVerdict::None;
    // Reply, AddressAnswer, Unanswered: the index of the request it belongs to.
    std::optional<std::uint64_t> requestIndex;
    // Reply, AddressAnswer: from the request's last byte to this record's first byte.
    std::optional<double> latencyMs;
};

// Turns bytes heard on a ccTalk bus, each with its arrival time, into decoded records. It neither
// sends nor waits: time moves only by the times given to feed(), advance() and finish(), so a
// capture decoded offline yields exactly the records of the live run that made it.
//
// Framing goes by the length byte; a silence of more than interByteGapMs inside a frame drops it
// as Partial. After a whole frame fails its checksum the decoder looks for the next position
// where a whole frame checks and reports the bytes passed over once, as Skipped; the failed frame
// itself is reported as a Bad frame only when the next good frame or a silence follows right
// after it. A request from the host (source 1) to A opens A's reply window: the next frame from A
// to 1 whose first byte comes within replyWindowMs after the request ended is its reply. An
// address poll or clash opens addressWindowMs of bare address bytes instead, ended early by the
// next frame from the host.
class TrafficDecoder {
public:
    struct Settings {
        double interByteGapMs = 50;
        double replyWindowMs = 1000;
        double addressWindowMs = 1500;
    };

    TrafficDecoder();
    explicit TrafficDecoder(Settings settings);

    // count bytes that arrived at timeMs (never earlier than an earlier call's time). Records
    // decided by them, and by the time passed before them, are appended to out.
    void feed(double timeMs, const std::uint8_t* bytes, std::size_t count, std::vector<DecodedFrame>& out);
    // Time passed with nothing heard: ends frames cut by a silence and marks unanswered requests.
    void advance(double nowMs, std::vector<DecodedFrame>& out);
    // The end of the stream at nowMs: as advance(), and bytes still pending are reported as if a
    // silence followed them. Requests whose window is still open stay unreported.
    void finish(double nowMs, std::vector<DecodedFrame>& out);
    // Forgets everything; the next record is index 0 again.
    void reset();

    const Settings& settings() const { return m_settings; }

private:
    enum class Status { Checks, Fails, NeedMore };
    // The frame at a position: whether it checks, in which form, and its size once known.
    struct Reading {
        Status status;
        ChecksumVerdict verdict;
        std::size_t size;
    };
    struct Pending {
        std::uint64_t index;
        int destination;
        int header;
        std::string_view name;
        std::vector<std::uint8_t> data;
        double endMs;
    };
    struct AddressWindow {
        Pending request;
        bool answered = false;
    };

    std::size_t pendingCount() const { return m_bytes.size() - m_head; }
    Reading readAt(std::size_t pos) const;
    Status confirmedAt(std::size_t pos, bool final) const;
    void decide(bool final, std::vector<DecodedFrame>& out);
    bool decideAddressAnswers(bool final, std::vector<DecodedFrame>& out);
    bool hunt(bool final, std::vector<DecodedFrame>& out);
    void emitFrame(std::size_t count, ChecksumVerdict verdict, std::vector<DecodedFrame>& out);
    void emitRaw(FrameKind kind, std::size_t count, std::vector<DecodedFrame>& out);
    void emitUnanswered(const Pending& request, double atMs, std::vector<DecodedFrame>& out);
    void closeAddressWindow(double atMs, std::vector<DecodedFrame>& out);
    void compact();

    Settings m_settings;
    std::vector<std::uint8_t> m_bytes;  // bytes not yet decided from m_head on
    std::vector<double> m_times;
    std::size_t m_head = 0;
    double m_lastByteMs = 0;
    bool m_hunting = false;
    std::size_t m_badCount = 0;       // whole length of the failed frame at m_head while hunting
    std::size_t m_scan = 0;           // while hunting: positions before it are known to fail
    bool m_alignedFails = false;      // while hunting: the position right after the failed frame fails
    std::vector<Pending> m_requests;  // requests waiting for their reply, oldest first
    std::optional<AddressWindow> m_addressWindow;
    std::uint64_t m_next = 0;
    EncryptedStreak m_streak;  // failing CRC-16 frames in a row, per device
};

// "ok", "crc16", "bad", "encrypted" or "" for None: the names in JSON.
std::string_view VerdictName(ChecksumVerdict verdict);
// The same for people: "encrypted?" for Encrypted, as it is a guess.
std::string_view VerdictText(ChecksumVerdict verdict);
// "request", "reply", "partial", "skipped", "address-answer", "unanswered".
std::string_view KindName(FrameKind kind);

}  // namespace cctalk
