// Commands of coin and bill acceptors, hoppers, and the machine's own peripherals (lamps, keys,
// counters, key buttons).
#include <algorithm>

#include "cctalk/CommandSupport.h"
#include "cctalk/Commands.h"

namespace cctalk {

using detail::Acknowledged;
using detail::Exchange;

namespace {
constexpr std::uint8_t kHopperEnableCode = 165;
}  // namespace

std::uint16_t CmdTestSolenoids(Link& link, std::uint8_t address, std::uint8_t mask) {
    return Exchange(link, address, Header::TestSolenoids, {mask}).Status;
}

std::uint16_t CmdTestOutputLines(Link& link, std::uint8_t address, std::uint8_t mask) {
    return Exchange(link, address, Header::TestOutputLines, {mask}).Status;
}

TReplyData CmdReadInputLines(Link& link, std::uint8_t address) {
    return detail::ReplyDataOf(Exchange(link, address, Header::ReadInputLines));
}

TReplyData CmdReadOptoStates(Link& link, std::uint8_t address) {
    return detail::ReplyDataOf(Exchange(link, address, Header::ReadOptoStates));
}

std::uint16_t CmdLatchOutputLines(Link& link, std::uint8_t address, const LampData& bytes) {
    return Exchange(link, address, Header::LatchOutputLines, bytes).Status;
}

std::uint16_t CmdModifyInhibitStatus(Link& link, std::uint8_t address, std::uint8_t mask1,
                                     std::uint8_t mask2) {
    return Exchange(link, address, Header::ModifyInhibitStatus, {mask1, mask2}).Status;
}

std::uint16_t CmdRequestInhibitStatus(Link& link, std::uint8_t address, std::uint8_t& mask1,
                                      std::uint8_t& mask2) {
    return detail::StatusAndData(link, address, Header::RequestInhibitStatus, {&mask1, &mask2});
}

std::uint16_t CmdReadBufferedCredit(Link& link, std::uint8_t address, EventBuffer& events, char kind) {
    const TCcFrame reply =
        Exchange(link, address, kind == 'C' ? Header::ReadBufferedCredit : Header::ReadBufferedBillEvents);
    std::copy_n(reply.Bytes.begin() + 4, events.size(), events.begin());
    return reply.Status;
}

std::uint16_t CmdModifyMasterInhibitStatus(Link& link, std::uint8_t address, std::uint8_t value) {
    return Exchange(link, address, Header::ModifyMasterInhibitStatus, {value}).Status;
}

std::uint16_t CmdRequestMasterInhibitStatus(Link& link, std::uint8_t address, std::uint8_t& value) {
    return detail::StatusAndData(link, address, Header::RequestMasterInhibitStatus, {&value});
}

std::uint16_t CmdModifySorterOverrideStatus(Link& link, std::uint8_t address, std::uint8_t mask) {
    return Exchange(link, address, Header::ModifySorterOverrideStatus, {mask}).Status;
}

std::uint16_t CmdRequestSorterOverrideStatus(Link& link, std::uint8_t address, std::uint8_t& mask) {
    return detail::StatusAndData(link, address, Header::RequestSorterOverrideStatus, {&mask});
}

std::uint8_t CmdPayoutStatus(Link& link, std::uint8_t address) {
    const TCcFrame reply = Exchange(link, address, Header::RequestPayoutHighLowStatus);
    return Acknowledged(reply) ? reply.Bytes[4] : 0;
}

TReplyData CmdKeypadControl(Link& link, std::uint8_t address) {
    return detail::ReplyDataOf(Exchange(link, address, Header::KeypadControl));
}

std::uint16_t CmdRequestCoinId(Link& link, std::uint8_t address, std::uint8_t coin, std::string& text) {
    const TCcFrame reply = Exchange(link, address, Header::RequestCoinId, {coin});
    // Taken as position 1 gives, whatever the status; the caller judges the status.
    text.assign(reply.Bytes.begin() + 4, reply.Bytes.begin() + 4 + reply.Bytes[1]);
    return reply.Status;
}

std::uint8_t CmdStopHopper(Link& link, std::uint8_t address) {
    const TCcFrame reply = Exchange(link, address, Header::EmergencyStop);
    return Acknowledged(reply) ? reply.Bytes[4] : 0;
}

std::uint32_t CmdDispenseCount(Link& link, std::uint8_t address) {
    const TCcFrame reply = Exchange(link, address, Header::RequestHopperDispenseCount);
    if (!Acknowledged(reply)) return 0;
    return reply.Bytes[4] | (std::uint32_t{reply.Bytes[5]} << 8) | (std::uint32_t{reply.Bytes[6]} << 16);
}

std::uint16_t CmdHopperCount(Link& link, std::uint8_t address, std::uint8_t coins) {
    return Exchange(link, address, Header::DispenseHopperCoins, {0, 0, 0, 0, 0, 0, 0, 0, coins}).Status;
}

bool CmdHopperStatus(Link& link, std::uint8_t address, std::uint8_t& events, std::uint8_t& remaining,
                     std::uint8_t& paid, std::uint8_t& unpaid) {
    const TCcFrame reply = Exchange(link, address, Header::RequestHopperStatus);
    const bool ok = Acknowledged(reply);
    events = ok ? reply.Bytes[4] : 0;
    remaining = ok ? reply.Bytes[5] : 0;
    paid = ok ? reply.Bytes[6] : 0;
    unpaid = ok ? reply.Bytes[7] : 0;
    return ok;
}

std::uint16_t CmdHopperEnable(Link& link, std::uint8_t address) {
    return Exchange(link, address, Header::EnableHopper, {kHopperEnableCode}).Status;
}

std::uint16_t CmdReadElMehCounter(Link& link, std::uint8_t address, Counters& counters) {
    const TCcFrame reply = Exchange(link, address, Header::ReadElMehCounter);
    const std::uint8_t header = reply.Bytes[3];
    // Some counter boards answer the counter read with a header of their own instead of ACK.
    if (header == kHeaderAck || Is(header, Header::ElMehCounterReply)) {
        for (std::size_t k = 0; k < counters.size(); ++k) {
            const auto* b = &reply.Bytes[4 + 4 * k];
            counters[k] =
                b[0] | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
        }
    }
    return reply.Status;
}

std::uint16_t CmdElMehCounter(Link& link, std::uint8_t address, const CounterSteps& steps) {
    return Exchange(link, address, Header::ElMehCounter, steps).Status;
}

std::uint16_t Cmd1WireDallasButton(Link& link, std::uint8_t address, ButtonId& buffer) {
    const TCcFrame reply = Exchange(link, address, Header::OneWireDallasButton);
    std::copy_n(reply.Bytes.begin() + 4, buffer.size(), buffer.begin());
    return reply.Status;
}

}  // namespace cctalk
