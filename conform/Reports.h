#pragma once

#include <string>

#include "conform/Suite.h"

namespace conform {

// One line a rule: id, verdict, detail.
std::string RuleLine(const RuleResult& result);
// The device, one line a rule, the settings written back and a summary by verdict; for a device
// that does not answer, one line saying so.
std::string TextReport(const SuiteReport& report);
std::string NoAnswerLine(const SuiteReport& report);
std::string JsonReport(const SuiteReport& report);
// One test case a rule: fail as a failure, unsupported and skipped as skipped.
std::string JUnitReport(const SuiteReport& report);
// One page that needs nothing else to be read: the device on top, one row a rule coloured by verdict.
std::string HtmlReport(const SuiteReport& report);

// Writes text to path through a temporary file beside it, renamed into place, so the path holds
// either the whole report or what it held before. The error in words, or empty.
std::string WriteReportFile(const std::string& path, const std::string& text);

}  // namespace conform
