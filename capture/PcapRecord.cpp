#include "capture/PcapRecord.h"

#include <cmath>

namespace cctalk {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint8_t KindCode(FrameKind kind) {
    switch (kind) {
        case FrameKind::Request:
            return 0;
        case FrameKind::Reply:
            return 1;
        case FrameKind::Partial:
            return 2;
        case FrameKind::Skipped:
            return 3;
        case FrameKind::AddressAnswer:
            return 4;
        case FrameKind::Unanswered:
            return 5;
    }
    return 0;
}

std::uint8_t VerdictCode(ChecksumVerdict verdict) {
    switch (verdict) {
        case ChecksumVerdict::None:
            return 0;
        case ChecksumVerdict::Ok:
            return 1;
        case ChecksumVerdict::Crc16:
            return 2;
        case ChecksumVerdict::Bad:
        // The record's field keeps its four values, so readers of older captures go on working.
        case ChecksumVerdict::Encrypted:
            return 3;
    }
    return 0;
}

// Index values beyond 32 bits wrap; a capture of four billion records is not a concern here.
std::uint32_t Low32(std::uint64_t value) {
    return static_cast<std::uint32_t>(value & 0xFFFFFFFFu);
}

}  // namespace

bool HasPcapPacket(const DecodedFrame& frame) {
    return frame.kind != FrameKind::Unanswered;
}

std::vector<std::uint8_t> PcapPacket(const DecodedFrame& frame) {
    std::vector<std::uint8_t> out;
    out.reserve(kPcapPseudoHeaderSize + frame.bytes.size());
    out.push_back(kPcapPseudoHeaderVersion);
    out.push_back(KindCode(frame.kind));
    out.push_back(VerdictCode(frame.checksum));
    out.push_back(static_cast<std::uint8_t>((frame.requestIndex ? 1 : 0) | (frame.latencyMs ? 2 : 0)));
    PutU32(out, Low32(frame.index));
    PutU32(out, frame.requestIndex ? Low32(*frame.requestIndex) : kNone);
    std::uint32_t latencyUs = kNone;
    if (frame.latencyMs) {
        const double us = std::round(*frame.latencyMs * 1000.0);
        // A latency is never negative; one past the field's range is shown as its largest value.
        latencyUs = us <= 0 ? 0 : us >= 4294967294.0 ? 4294967294u : static_cast<std::uint32_t>(us);
    }
    PutU32(out, latencyUs);
    out.insert(out.end(), frame.bytes.begin(), frame.bytes.end());
    return out;
}

}  // namespace cctalk
