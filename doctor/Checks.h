#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doctor/Exchange.h"
#include "doctor/Verdict.h"

namespace doctor {

// What the checks share: the line, its clock, the rate it runs at and a count of what went out.
struct Probe {
    cctalk::Link& link;
    Clock clock;
    int baud = 9600;
    int framesSent = 0;
    double wireMs = 0;  // the line time of the frames sent and of the bytes that came back
    bool lineGone = false;

    Exchange exchange(const cctalk::TCcFrame& request, const ExchangeWaits& waits);
};

// Thresholds of the checks, in milliseconds.
constexpr double kLateEchoWarnMs = 20;   // an echo this much later than its bytes' own time
constexpr double kGapWarnMs = 10;        // senders should keep the bytes of a reply closer than this
constexpr double kGapFailMs = 50;        // receivers drop a frame with a longer silence inside
constexpr double kLateReplyWarnMs = 50;  // a reply starting later than this outlasts short timeouts
constexpr int kTimingPolls = 20;

// One frame to an address no device takes (the host's own): every byte must come back, the same
// and in time.
CheckResult CheckEcho(Probe& probe);

struct BaudSearch {
    int firstRate = 9600;                 // tried first; the other common rates follow when nothing answers
    std::vector<std::uint8_t> addresses;  // simple-polled at each rate besides the address poll's
    // Changes the line's rate; false when the line refuses it.
    std::function<bool(int rate)> setRate;
};

// The common rates, in the order they are tried.
const std::vector<int>& CommonRates();

// At each rate an address poll and simple polls in both checksum forms; stops at the first rate
// where a device answers. The devices found (with their forms) go to devices.
CheckResult CheckBaud(Probe& probe, const BaudSearch& search, std::vector<DeviceReport>& devices);
// The forms the devices answer.
CheckResult CheckChecksumForm(const std::vector<DeviceReport>& devices);
// Simple polls to each device, timed byte by byte.
CheckResult CheckTiming(Probe& probe, std::vector<DeviceReport>& devices);
// Two devices at one address: replies that fail their checksum behind a clean echo, or more than
// one answer to an address clash poll.
CheckResult CheckClash(Probe& probe, std::vector<DeviceReport>& devices);

// At each address searched where no device answered in clear (and at those whose replies failed):
// replies in the CRC-16 form whose destination and length are right and whose CRC fails, again and
// again behind a clean echo, or an answer to 111 in clear naming packet encryption, are a device
// "encrypted (protocol level)", not a clash or noise; the advice names --bnv CODE.
CheckResult CheckEncryption(Probe& probe, const std::vector<std::uint8_t>& addresses,
                            const std::vector<DeviceReport>& devices);

// "12.3" with at most one decimal.
std::string Ms(double ms);

}  // namespace doctor
