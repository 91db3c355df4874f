#pragma once

#include <string>

#include "doctor/Verdict.h"

namespace doctor {

// The USB serial adapter behind a port: its driver and latency timer from sysfs under sysRoot
// (normally /sys; tests point it at a tree of their own). Skipped for a port sysfs knows no device
// of (a pseudo-terminal); a latency timer above 1 ms warns, with the command that sets it.
CheckResult CheckAdapter(const std::string& devicePath, const std::string& sysRoot = "/sys");

}  // namespace doctor
