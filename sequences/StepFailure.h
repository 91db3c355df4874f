#pragma once

#include <string>

#include "devices/Device.h"
#include "sequences/SequenceRunner.h"

namespace sequences {

// A transaction that did not end in a clean ACK: the link's failure is an error, the device's a failure.
// noReply, when given, is what an unanswered request is called instead of the outcome's own words.
void Refused(devices::Outcome outcome, const std::string& expected, StepResult& result,
             const char* noReply = nullptr);

void Mismatch(const std::string& expected, const std::string& got, StepResult& result);

}  // namespace sequences
