#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "cctalk/Commands.h"

namespace cctalk::detail {

// Builds the request (source 1, Count = 4 + N), runs one Transact and returns the record.
TCcFrame Exchange(Link& link, std::uint8_t destination, std::uint8_t header,
                  std::span<const std::uint8_t> data = {});
inline TCcFrame Exchange(Link& link, std::uint8_t destination, Header header,
                         std::span<const std::uint8_t> data = {}) {
    return Exchange(link, destination, ToByte(header), data);
}
inline TCcFrame Exchange(Link& link, std::uint8_t destination, Header header,
                         std::initializer_list<std::uint8_t> data) {
    return Exchange(link, destination, ToByte(header),
                    std::span<const std::uint8_t>(data.begin(), data.size()));
}

// Echo, timing and checksum in order, and the header is ACK; the reply's source is not judged.
inline bool Acknowledged(const TCcFrame& reply) {
    return reply.Count > 0 && reply.Bytes[3] == kHeaderAck;
}

// Runs one request and copies the reply's first data bytes to outs in order, whatever the status:
// the caller judges the status, which is returned.
std::uint16_t StatusAndData(Link& link, std::uint8_t destination, Header header,
                            std::initializer_list<std::uint8_t*> outs);

// The reply data as text, one character per byte, or "Error" after a failed transaction.
std::string ReplyText(const TCcFrame& reply);

// The reply data read least significant byte first; bytes past the eighth fall off the top.
std::uint64_t ReplyNumber(const TCcFrame& reply);

TReplyData ReplyDataOf(const TCcFrame& reply);

}  // namespace cctalk::detail
