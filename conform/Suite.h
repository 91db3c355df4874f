#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "conform/Rules.h"

namespace conform {

// Who the device says it is; each text nullopt when it did not say.
struct DeviceInfo {
    std::uint8_t address = 0;
    std::optional<std::string> category, manufacturer, product, serial;
};

struct RuleResult {
    std::string id, statement, source;
    Verdict verdict = Verdict::Skipped;
    std::string detail;
    double ms = 0;      // how long its check took
    double wireMs = 0;  // the line time of the bytes its check sent and got
    bool waits = false;
};

struct SuiteReport {
    DeviceInfo device;
    bool answered = true;  // false: nothing at all came back from the address
    Kind kind = kOther;
    std::vector<RuleResult> results;
    std::vector<std::string> restored;  // the settings written back at the end
    bool lineGone = false;
    bool interrupted = false;  // stopped by the user; the rules after that point were skipped
    double ms = 0;
    int framesSent = 0;
    double wireMs = 0;

    int count(Verdict verdict) const;
    // 0 when no rule failed and the device answered, 130 when interrupted, else 1.
    int exitCode() const;
};

struct SuiteSettings {
    std::optional<Kind> category;    // when the device does not say (245)
    std::vector<std::string> rules;  // only these ids, in the table's order; empty: every rule that applies
    // Asked before each rule: true ends the run there (Ctrl+C); what the rules changed is still written back.
    std::function<bool()> stop;
};

// The ids of `wanted` that name no rule.
std::vector<std::string> UnknownRuleIds(const std::vector<std::string>& wanted);

// Finds the device, reads who it is, runs each rule that applies and writes back what the rules
// changed, handing each result to onRule as it is made.
SuiteReport RunSuite(Session& session, const SuiteSettings& settings,
                     const std::function<void(const RuleResult&)>& onRule = {});

}  // namespace conform
