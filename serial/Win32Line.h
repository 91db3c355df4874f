#pragma once

#include <memory>
#include <string>

#include "serial/Line.h"

namespace serial {

// A line over the Win32 communications API: CreateFile on \\.\COMn, SetCommState,
// SetCommTimeouts, ReadFile and WriteFile, PurgeComm; errors in the system's own words.
std::unique_ptr<Line> MakeWin32Line(const std::string& deviceName);

}  // namespace serial
