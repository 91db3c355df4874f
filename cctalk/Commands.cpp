// Addressing, identification and general commands.
#include "cctalk/Commands.h"

#include <algorithm>
#include <vector>

#include "cctalk/CommandSupport.h"

namespace cctalk {

namespace detail {

TCcFrame Exchange(Link& link, std::uint8_t destination, std::uint8_t header,
                  std::span<const std::uint8_t> data) {
    const TCcFrame request = MakeRequest(destination, header, data.data(), data.size());
    TCcFrame reply;
    Transact(link, request, reply);
    return reply;
}

std::uint16_t StatusAndData(Link& link, std::uint8_t destination, Header header,
                            std::initializer_list<std::uint8_t*> outs) {
    const TCcFrame reply = Exchange(link, destination, header);
    std::size_t position = 4;
    for (std::uint8_t* out : outs) *out = reply.Bytes[position++];
    return reply.Status;
}

std::string ReplyText(const TCcFrame& reply) {
    if (reply.Count == 0) return "Error";
    return std::string(reply.Bytes.begin() + 4, reply.Bytes.begin() + std::max<int>(4, reply.Count));
}

std::uint64_t ReplyNumber(const TCcFrame& reply) {
    std::uint64_t value = 0;
    for (int i = 4, shift = 0; i < reply.Count && shift < 64; ++i, shift += 8)
        value |= static_cast<std::uint64_t>(reply.Bytes[i]) << shift;
    return value;
}

TReplyData ReplyDataOf(const TCcFrame& reply) {
    TReplyData data{};
    if (reply.Count == 0) return data;
    data[0] = reply.Bytes[1];
    const int length = std::min<int>(data[0], 128);
    for (int i = 1; i <= length; ++i) data[i] = reply.Bytes[3 + i];
    return data;
}

}  // namespace detail

using detail::Acknowledged;
using detail::Exchange;

namespace {
constexpr std::uint8_t kPollAddress = 0;

void CopyAnswer(const TCcFrame& reply, AnswerBuffer& answer) {
    answer.fill(0);
    if (reply.Count > 0) std::copy_n(reply.Bytes.begin(), answer.size(), answer.begin());
}
}  // namespace

std::uint16_t CmdTest(Link& link, std::uint8_t address, std::uint16_t value, std::uint8_t extra,
                      TestBuffer& buffer) {
    const TCcFrame reply =
        Exchange(link, address, Header::FactorySetupAndTest,
                 {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value), extra});
    const std::uint8_t n = reply.Bytes[1];
    buffer[0] = n;
    std::copy_n(reply.Bytes.begin() + 4, n, buffer.begin() + 1);
    return reply.Status;
}

std::uint16_t CmdSimplePoll(Link& link, std::uint8_t address) {
    return Exchange(link, address, Header::SimplePoll).Status;
}

void CmdAdressPoll(Link& link, AnswerBuffer& answer) {
    CopyAnswer(Exchange(link, kPollAddress, Header::AddressPoll), answer);
}

void CmdAdressClash(Link& link, std::uint8_t address, AnswerBuffer& answer) {
    CopyAnswer(Exchange(link, address, Header::AddressClash), answer);
}

bool CmdAddressChange(Link& link, std::uint8_t address, std::uint8_t newAddress) {
    return Acknowledged(Exchange(link, address, Header::AddressChange, {newAddress}));
}

bool CmdAddressRandom(Link& link, std::uint8_t address) {
    return Exchange(link, address, Header::AddressRandom).Count > 0;
}

std::uint16_t CmdRequestPollingPriority(Link& link, std::uint8_t address, std::uint8_t& units,
                                        std::uint8_t& value) {
    return detail::StatusAndData(link, address, Header::RequestPollingPriority, {&units, &value});
}

std::uint16_t CmdRequestStatus(Link& link, std::uint8_t address, std::uint8_t& status) {
    return detail::StatusAndData(link, address, Header::RequestStatus, {&status});
}

void CmdRequestManufacturerId(Link& link, std::uint8_t address, std::string& text) {
    text = detail::ReplyText(Exchange(link, address, Header::RequestManufacturerId));
}

void CmdRequestEquipmentCategoryId(Link& link, std::uint8_t address, std::string& text) {
    text = detail::ReplyText(Exchange(link, address, Header::RequestEquipmentCategoryId));
}

void CmdRequestProductCode(Link& link, std::uint8_t address, std::string& text) {
    text = detail::ReplyText(Exchange(link, address, Header::RequestProductCode));
}

std::uint8_t CmdRequestDatabaseVersion(Link& link, std::uint8_t address) {
    const TCcFrame reply = Exchange(link, address, Header::RequestDatabaseVersion);
    return reply.Count > 0 ? reply.Bytes[4] : 0;
}

std::uint64_t CmdRequestSerialNumber(Link& link, std::uint8_t address) {
    return detail::ReplyNumber(Exchange(link, address, Header::RequestSerialNumber));
}

void CmdRequestSoftwareRevision(Link& link, std::uint8_t address, std::string& text) {
    text = detail::ReplyText(Exchange(link, address, Header::RequestSoftwareRevision));
}

bool CmdPinCode(Link& link, std::uint8_t address, std::uint32_t pin) {
    return Acknowledged(
        Exchange(link, address, Header::EnterPinNumber,
                 {static_cast<std::uint8_t>(pin), static_cast<std::uint8_t>(pin >> 8),
                  static_cast<std::uint8_t>(pin >> 16), static_cast<std::uint8_t>(pin >> 24)}));
}

std::uint8_t CmdDataStorageAvailability(Link& link, std::uint8_t address, std::uint8_t& readBlocks,
                                        std::uint8_t& readBytes, std::uint8_t& writeBlocks,
                                        std::uint8_t& writeBytes) {
    const TCcFrame reply = Exchange(link, address, Header::RequestDataStorageAvailability);
    const bool ok = Acknowledged(reply);
    readBlocks = ok ? reply.Bytes[5] : 0;
    readBytes = ok ? reply.Bytes[6] : 0;
    writeBlocks = ok ? reply.Bytes[7] : 0;
    writeBytes = ok ? reply.Bytes[8] : 0;
    return ok ? reply.Bytes[4] : 0;
}

std::uint16_t CmdReadDataBlock(Link& link, std::uint8_t address, std::uint16_t start, std::uint8_t n,
                               std::span<std::uint8_t> buffer) {
    const TCcFrame reply =
        Exchange(link, address, Header::ReadDataBlock,
                 {static_cast<std::uint8_t>(start >> 8), static_cast<std::uint8_t>(start), n});
    std::copy_n(reply.Bytes.begin() + 4, std::min<std::size_t>(n, buffer.size()), buffer.begin());
    return reply.Status;
}

std::uint16_t CmdWriteDataBlock(Link& link, std::uint8_t address, std::uint16_t start, std::uint8_t n,
                                std::span<const std::uint8_t> buffer) {
    // A length byte of n + 2 cannot describe 254 or 255 bytes, and a short buffer cannot supply n:
    // such a block is refused rather than sent as a frame that lies about its length.
    if (n > 253 || buffer.size() < n) return lsNotOk;
    std::vector<std::uint8_t> data{static_cast<std::uint8_t>(start >> 8), static_cast<std::uint8_t>(start)};
    data.insert(data.end(), buffer.begin(), buffer.begin() + n);
    return Exchange(link, address, Header::WriteDataBlock, data).Status;
}

void CmdBuildCode(Link& link, std::uint8_t address, std::string& text) {
    text = detail::ReplyText(Exchange(link, address, Header::RequestBuildCode));
}

std::uint64_t CmdAddressMode(Link& link, std::uint8_t address) {
    return detail::ReplyNumber(Exchange(link, address, Header::RequestAddressMode));
}

std::uint32_t CmdKomunikacijaVer(Link& link, std::uint8_t address) {
    const TCcFrame reply = Exchange(link, address, Header::RequestCommsRevision);
    if (!Acknowledged(reply)) return 0;
    return (std::uint32_t{reply.Bytes[4]} << 16) | (std::uint32_t{reply.Bytes[5]} << 8) | reply.Bytes[6];
}

bool CmdReset(Link& link, std::uint8_t address) {
    return Acknowledged(Exchange(link, address, Header::ResetDevice));
}

}  // namespace cctalk
