#pragma once

#include <cstdint>
#include <vector>

#include "capture/TrafficDecoder.h"

namespace cctalk {

// Decoded records as packets for Wireshark (link type USER0, 147). Each packet is a fixed
// 16-byte pseudo-header, all numbers big-endian, followed by the record's bytes as they came on
// the line:
//   0     version, 1
//   1     kind: 0 request, 1 reply, 2 partial, 3 skipped, 4 address answer, 5 unanswered
//   2     checksum verdict: 0 none, 1 ok (8-bit sum), 2 crc16, 3 bad
//   3     flags: bit 0 the request index is set, bit 1 the latency is set
//   4..7  the record's own index, as the decoder numbers it
//   8..11 the index of the request a reply or address answer belongs to (0xFFFFFFFF: none)
//   12..15 latency from the request's last byte to this record's first, in microseconds
//          (0xFFFFFFFF: none)
// The dissector data/wireshark/cctalk.lua reads this form.
constexpr int kPcapLinkType = 147;
constexpr std::size_t kPcapPseudoHeaderSize = 16;
constexpr std::uint8_t kPcapPseudoHeaderVersion = 1;

// Whether the record goes into a pcap: every kind that has bytes on the line (an unanswered
// request's record has none and a time later than the frames after it).
bool HasPcapPacket(const DecodedFrame& frame);

// The pseudo-header followed by the record's bytes.
std::vector<std::uint8_t> PcapPacket(const DecodedFrame& frame);

}  // namespace cctalk
