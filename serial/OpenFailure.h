#pragma once

#include <string>

namespace serial {

enum class OpenFailureKind { NoDevice, PermissionDenied, Busy, Other };

// What the operator reads when a port cannot be opened: the reason, the system's own words, and
// what to do about it. One line, no trailing line break.
std::string DescribeOpenFailure(const std::string& device, OpenFailureKind kind, const std::string& systemText);

}  // namespace serial
