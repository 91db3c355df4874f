#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cctalk/Transact.h"

namespace doctor {

enum class Verdict { Ok, Warn, Fail, Skipped };

// "ok", "warn", "fail", "skipped".
const char* VerdictName(Verdict verdict);

// What one check found: its name (port, adapter, echo, baud, checksum, timing, clash), the verdict,
// what it measured, and for a warning or failure one sentence of what to do.
struct CheckResult {
    std::string name;
    Verdict verdict = Verdict::Skipped;
    std::string detail;
    std::string advice;
};

struct DelayStats {
    double min = 0, median = 0, max = 0;
};

// One device that answered, and how it answers.
struct DeviceReport {
    std::uint8_t address = 0;
    cctalk::ChecksumForm checksum = cctalk::ChecksumForm::Sum8;
    std::optional<DelayStats> replyDelayMs;  // from the end of the request to the reply's first byte
    double maxGapMs = 0;  // the largest silence between two bytes of a reply, as most replies show it
    int polls = 0;
    int lost = 0;          // polls with no whole, sound reply
    int badChecksums = 0;  // of them, replies that came whole with a clean echo but failed
};

}  // namespace doctor
