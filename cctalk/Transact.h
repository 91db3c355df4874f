#pragma once

#include <cstdint>

#include "cctalk/Frame.h"
#include "cctalk/LinkObserver.h"
#include "serial/Sio.h"

namespace cctalk {

// Empty-read limits and waits of one transaction.
constexpr int kEchoEmptyReads = 50;        // echo fails at the 51st consecutive empty read
constexpr int kFirstByteEmptyReads = 100;  // timeout at the 101st
constexpr int kGapEmptyReads = 10;         // gap inside a framed reply: timeout at the 11th
constexpr int kCollectEmptyReads = 100;    // a collecting read ends at the 101st
constexpr int kWaitMs = 10;
constexpr int kCollectWaitMs = 50;

// A wait made of empty reads: the limit that ends it (it ends at the read after `reads`) and the
// wait after each.
struct EmptyReads {
    int reads;
    int waitMs;
};

// The line a master transaction runs on: the serial library and the port in use. The port is
// read at each call, so the window's ComPort can change between transactions. The settings after
// them keep the console's behaviour unless a tool (a bus scan) changes them.
struct Link {
    serial::Sio& sio;
    const std::uint8_t& comPort;
    ChecksumForm checksum = ChecksumForm::Sum8;
    // The wait for a reply's first byte, and the quiet that ends a collecting read.
    EmptyReads firstByte{kFirstByteEmptyReads, kWaitMs};
    EmptyReads collectQuiet{kCollectEmptyReads, kCollectWaitMs};
    // Set while a traffic view listens; the transaction's bytes and outcome go to it as they happen.
    LinkObserver* observer = nullptr;
};

// One blocking master transaction: send the request and its checksum, check the echo, read and
// check the reply. The request is left unchanged; the whole returned record goes to reply.
// In the CRC-16 form the request's source byte is replaced by the CRC's low byte and a reply's
// source is never compared (none travels), so lsBadAddress is not set for it.
void Transact(Link& link, const TCcFrame& request, TCcFrame& reply);

}  // namespace cctalk
