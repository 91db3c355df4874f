#pragma once

#include <cstddef>
#include <cstdint>

namespace cctalk {

// Listens to what the program does on the line, for a traffic view: the master transactions, and the
// bytes a passive listener (the bus monitor) reads. They call it only when one is set, so a window
// without a listener pays one pointer test per byte.
class LinkObserver {
public:
    virtual ~LinkObserver() = default;

    // The request and its checksum, right after they were queued for sending.
    virtual void sent(const std::uint8_t* bytes, std::size_t count) = 0;
    // One byte read back in the transaction: the echo first, then the reply.
    virtual void received(std::uint8_t byte) = 0;
    // The transaction is over; status is the returned LinkStatus.
    virtual void transactionEnded(std::uint16_t status) = 0;
    // Bytes a passive listener read off the line in one go.
    virtual void heard(const std::uint8_t* bytes, std::size_t count) = 0;
};

}  // namespace cctalk
