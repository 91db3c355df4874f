#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cctalk/EncryptionSupport.h"
#include "cctalk/Transact.h"

namespace cctalk {

// A sweep looks this long at each address for the first byte of an answer. A simple poll's answer
// starts a few milliseconds after the request on any device we know of, and 254 addresses in both
// checksum forms must fit well inside 15 s at 9600 baud.
constexpr int kDefaultSweepTimeoutMs = 10;
constexpr int kMaxSweepTimeoutMs = 1000;
// The wait for an answer to 111: a device that knows it answers within a few milliseconds, and one
// that does not (most devices without encryption) is not waited for the whole second of a reply.
constexpr EmptyReads kEncryptionSupportWait{49, 1};

struct ScanSettings {
    // Forms tried, in this order: by the address poll, and at each address of a sweep.
    std::vector<ChecksumForm> pollForms{ChecksumForm::Sum8};
    std::vector<ChecksumForm> sweepForms{ChecksumForm::Sum8, ChecksumForm::Crc16};
    bool sweep = false;  // skip the address poll and simple-poll every address
    int sweepTimeoutMs = kDefaultSweepTimeoutMs;
};

// What a device says about itself. A field it refused or did not answer is nullopt.
struct DeviceIdentity {
    std::uint8_t address = 0;
    ChecksumForm checksum = ChecksumForm::Sum8;
    std::optional<std::string> category;
    std::optional<std::string> manufacturer;
    std::optional<std::string> product;
    std::optional<std::string> buildCode;
    std::optional<std::uint32_t> serial;  // three bytes lowest first
    std::optional<std::string> softwareRevision;
    std::optional<std::array<std::uint8_t, 3>> commsRevision;  // release, major, minor
    // Its answer to 111; nullopt when it gave none (a device without encryption, mostly).
    std::optional<EncryptionSupport> encryption;
};

// The data of an ACK to one question (header, no data) asked of a device; nullopt when it refused,
// stayed silent or answered broken.
using IdentityQuestion = std::function<std::optional<std::vector<std::uint8_t>>(std::uint8_t header)>;
// Asks the identity questions in the scan's order and fills the fields of device from the answers.
void ReadIdentity(DeviceIdentity& device, const IdentityQuestion& ask);

struct ScanResult {
    std::vector<DeviceIdentity> devices;
    bool swept = false;     // the simple-poll sweep ran
    bool lineLost = false;  // the bus interface stopped echoing; the scan ended early
    int framesSent = 0;     // requests put on the line
    int bytesOnLine = 0;    // their bytes and the answers' bytes: what the line's own time is made of
};

// Finds the devices on the bus and reads who they are: an address poll in each poll form unless
// sweeping, then, when that found nobody, a simple poll to every address 2..255 in the sweep forms;
// in the CRC-16 form a bill validator's default address (40..47) silent to it is asked 111 in clear,
// which a device with packet encryption answers without its code. Every device found is asked 111.
// The link's settings are as they were when it returns.
ScanResult ScanBus(Link& link, const ScanSettings& settings);

// "sum8" or "crc16".
const char* FormName(ChecksumForm form);

}  // namespace cctalk
