#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "cctalk/Transact.h"

namespace cctalk {

// Byte 0: the reply's data length L (its true length, even above 128); bytes 1..128: the data,
// zero past L. All zero after a failed transaction.
using TReplyData = std::array<std::uint8_t, 129>;
using AnswerBuffer = std::array<std::uint8_t, 256>;  // address poll and clash: bytes as received
using TestBuffer = std::array<std::uint8_t, 256>;    // byte 0 = reply N, bytes 1..N = reply data
using EventBuffer = std::array<std::uint8_t, 11>;    // event counter, then five result pairs
using ButtonId = std::array<std::uint8_t, 8>;
using LampData = std::array<std::uint8_t, 10>;
using CounterSteps = std::array<std::uint8_t, 8>;
using Counters = std::array<std::uint32_t, 4>;

// One routine per header. Each builds the request (source 1), runs one Transact and decodes the
// returned record. Routines that return a uint16_t return the LinkStatus unchanged; success is
// exactly lsAck alone. The text routines give "Error" when the returned Count is 0.
std::uint16_t CmdTest(Link& link, std::uint8_t address, std::uint16_t value, std::uint8_t extra, TestBuffer& buffer);
std::uint16_t CmdSimplePoll(Link& link, std::uint8_t address);
void CmdAdressPoll(Link& link, AnswerBuffer& answer);  // always to address 0
void CmdAdressClash(Link& link, std::uint8_t address, AnswerBuffer& answer);
bool CmdAddressChange(Link& link, std::uint8_t address, std::uint8_t newAddress);
bool CmdAddressRandom(Link& link, std::uint8_t address);
std::uint16_t CmdRequestPollingPriority(Link& link, std::uint8_t address, std::uint8_t& units, std::uint8_t& value);
std::uint16_t CmdRequestStatus(Link& link, std::uint8_t address, std::uint8_t& status);
void CmdRequestManufacturerId(Link& link, std::uint8_t address, std::string& text);
void CmdRequestEquipmentCategoryId(Link& link, std::uint8_t address, std::string& text);
void CmdRequestProductCode(Link& link, std::uint8_t address, std::string& text);
std::uint8_t CmdRequestDatabaseVersion(Link& link, std::uint8_t address);
std::uint64_t CmdRequestSerialNumber(Link& link, std::uint8_t address);
void CmdRequestSoftwareRevision(Link& link, std::uint8_t address, std::string& text);
std::uint16_t CmdTestSolenoids(Link& link, std::uint8_t address, std::uint8_t mask);
std::uint16_t CmdTestOutputLines(Link& link, std::uint8_t address, std::uint8_t mask);
TReplyData CmdReadInputLines(Link& link, std::uint8_t address);
TReplyData CmdReadOptoStates(Link& link, std::uint8_t address);
std::uint16_t CmdLatchOutputLines(Link& link, std::uint8_t address, const LampData& bytes);
std::uint16_t CmdModifyInhibitStatus(Link& link, std::uint8_t address, std::uint8_t mask1, std::uint8_t mask2);
std::uint16_t CmdRequestInhibitStatus(Link& link, std::uint8_t address, std::uint8_t& mask1, std::uint8_t& mask2);
// Header 229 for kind 'C', 159 for any other kind.
std::uint16_t CmdReadBufferedCredit(Link& link, std::uint8_t address, EventBuffer& events, char kind);
std::uint16_t CmdModifyMasterInhibitStatus(Link& link, std::uint8_t address, std::uint8_t value);
std::uint16_t CmdRequestMasterInhibitStatus(Link& link, std::uint8_t address, std::uint8_t& value);
std::uint16_t CmdModifySorterOverrideStatus(Link& link, std::uint8_t address, std::uint8_t mask);
std::uint16_t CmdRequestSorterOverrideStatus(Link& link, std::uint8_t address, std::uint8_t& mask);
bool CmdPinCode(Link& link, std::uint8_t address, std::uint32_t pin);
std::uint8_t CmdPayoutStatus(Link& link, std::uint8_t address);
std::uint8_t CmdDataStorageAvailability(Link& link, std::uint8_t address, std::uint8_t& readBlocks,
                                        std::uint8_t& readBytes, std::uint8_t& writeBlocks,
                                        std::uint8_t& writeBytes);
// buffer must hold n bytes; start travels high byte first.
std::uint16_t CmdReadDataBlock(Link& link, std::uint8_t address, std::uint16_t start, std::uint8_t n,
                               std::span<std::uint8_t> buffer);
// n above 253 cannot be described by the length byte: refused with lsNotOk, nothing sent.
std::uint16_t CmdWriteDataBlock(Link& link, std::uint8_t address, std::uint16_t start, std::uint8_t n,
                                std::span<const std::uint8_t> buffer);
void CmdBuildCode(Link& link, std::uint8_t address, std::string& text);
TReplyData CmdKeypadControl(Link& link, std::uint8_t address);
std::uint16_t CmdRequestCoinId(Link& link, std::uint8_t address, std::uint8_t coin, std::string& text);
std::uint8_t CmdStopHopper(Link& link, std::uint8_t address);
std::uint64_t CmdAddressMode(Link& link, std::uint8_t address);
std::uint32_t CmdDispenseCount(Link& link, std::uint8_t address);
std::uint16_t CmdHopperCount(Link& link, std::uint8_t address, std::uint8_t coins);
bool CmdHopperStatus(Link& link, std::uint8_t address, std::uint8_t& events, std::uint8_t& remaining,
                     std::uint8_t& paid, std::uint8_t& unpaid);
std::uint16_t CmdHopperEnable(Link& link, std::uint8_t address);
std::uint16_t CmdReadElMehCounter(Link& link, std::uint8_t address, Counters& counters);
std::uint16_t CmdElMehCounter(Link& link, std::uint8_t address, const CounterSteps& steps);
std::uint16_t Cmd1WireDallasButton(Link& link, std::uint8_t address, ButtonId& buffer);
std::uint32_t CmdKomunikacijaVer(Link& link, std::uint8_t address);
bool CmdReset(Link& link, std::uint8_t address);

}  // namespace cctalk
