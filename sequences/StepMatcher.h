#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cctalk/Frame.h"
#include "sequences/Sequence.h"

namespace sequences {

// A reply judged against what its step expects; on a mismatch, both sides in words.
struct Verdict {
    bool ok = true;
    std::string expected;
    std::string got;
};

// The status word in the words of the expect key: "ack", "nak", "busy", "timeout", and the link's
// own faults ("no-echo", "checksum", "bad-address") joined with '+'; "none" for no flag. After a
// timeout, a missing echo or a bad checksum only those are named.
std::string StatusWords(std::uint16_t status);
// The data bytes of a framed reply (none when it failed).
std::vector<std::uint8_t> ReplyData(const cctalk::TCcFrame& reply);
// "0F 00 A1": bytes as hex, blank between; ?? for a wildcard.
std::string Hex(const std::vector<std::uint8_t>& bytes);
std::string HexPattern(const BytePattern& pattern);

// Judges status, data, text, length and max_ms in that order; the first mismatch is the verdict.
Verdict MatchReply(const Expect& expect, const cctalk::TCcFrame& reply, double elapsedMs);

}  // namespace sequences
