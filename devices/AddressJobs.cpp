#include "devices/AddressJobs.h"

#include <algorithm>
#include <iterator>

#include "cctalk/Frame.h"

namespace devices {

namespace {

// The answers to an address poll come one bare byte each, up to four milliseconds per address
// after the request: the wait covers address 255 with room to spare.
constexpr cctalk::EmptyReads kAddressPollWait{110, cctalk::kWaitMs};
// A simple poll is the fastest answer a device gives, so an address that should be empty is judged
// on a quarter of a second rather than the full first-byte wait.
constexpr cctalk::EmptyReads kSilenceWait{25, cctalk::kWaitMs};
constexpr std::uint8_t kBroadcast = 0;
constexpr std::uint8_t kFirstDeviceAddress = 2;

void Verify(cctalk::Link& link, AddressMove& move) {
    if (!move.to) return;
    move.newAnswers = SimplePoll(link, *move.to) == Outcome::Ok;
    move.oldSilent = SilentAt(link, move.from);
}

}  // namespace

bool SilentAt(cctalk::Link& link, std::uint8_t address) {
    const cctalk::EmptyReads firstByte = link.firstByte;
    link.firstByte = kSilenceWait;
    const Outcome outcome = SimplePoll(link, address);
    link.firstByte = firstByte;
    return outcome == Outcome::NoReply;
}

Outcome SimplePoll(cctalk::Link& link, std::uint8_t address) {
    Device device(link, address);
    return OutcomeOf(device.exchange(cctalk::Header::SimplePoll));
}

std::optional<std::set<std::uint8_t>> AddressPoll(cctalk::Link& link) {
    const cctalk::EmptyReads firstByte = link.firstByte, collectQuiet = link.collectQuiet;
    link.firstByte = kAddressPollWait;
    link.collectQuiet = kAddressPollWait;
    cctalk::TCcFrame reply;
    cctalk::Transact(link, cctalk::MakeRequest(kBroadcast, cctalk::ToByte(cctalk::Header::AddressPoll)),
                     reply);
    link.firstByte = firstByte;
    link.collectQuiet = collectQuiet;
    if (reply.Status & cctalk::lsNoEcho) return std::nullopt;
    std::set<std::uint8_t> found;
    // Unused places hold zeros; 0 and 1 are no device's address.
    for (const std::uint8_t byte : reply.Bytes)
        if (byte >= kFirstDeviceAddress) found.insert(byte);
    return found;
}

void DrainLine(cctalk::Link& link) {
    // Bounded, so a babbling line cannot hold the job for ever.
    constexpr int kMostBytes = 4096;
    int quiet = 0;
    for (int bytes = 0; quiet <= cctalk::kGapEmptyReads && bytes < kMostBytes;) {
        if (link.sio.SioGetc(link.comPort) >= 0) {
            quiet = 0;
            ++bytes;
            continue;
        }
        ++quiet;
        link.sio.SioWaitRx(link.comPort, cctalk::kWaitMs);
    }
}

AddressMove ChangeAddress(cctalk::Link& link, std::uint8_t from, std::uint8_t to) {
    AddressMove move;
    move.from = from;
    move.to = to;
    Device device(link, from);
    const std::uint8_t data[] = {to};
    move.outcome = OutcomeOf(device.exchange(cctalk::Header::AddressChange, data));
    if (move.outcome == Outcome::Ok) Verify(link, move);
    return move;
}

AddressMove RandomAddress(cctalk::Link& link, std::uint8_t from) {
    AddressMove move;
    move.from = from;
    const auto before = AddressPoll(link);
    Device device(link, from);
    move.outcome = OutcomeOf(device.exchange(cctalk::Header::AddressRandom));
    if (move.outcome != Outcome::Ok) return move;
    const auto after = AddressPoll(link);
    if (!after) return move;
    std::set<std::uint8_t> added;
    std::set_difference(after->begin(), after->end(), before ? before->begin() : after->end(),
                        before ? before->end() : after->end(), std::inserter(added, added.end()));
    // Another device that happened to join meanwhile makes the answer ambiguous: not guessed.
    if (added.size() == 1) move.to = *added.begin();
    Verify(link, move);
    return move;
}

}  // namespace devices
