#pragma once

#include <string>
#include <string_view>

#include "vbus/Bus.h"
#include "vbus/ControlLine.h"

namespace vbus {

// Carries out one control command on the bus at nowMs: "ok", "ok STATE" for status, or
// "error: REASON" for an address without a device or a device of the wrong kind.
std::string RunControl(Bus& bus, const ControlCommand& command, double nowMs);
// Reads and carries out one line; the answer line without its newline.
std::string RunControlLine(Bus& bus, std::string_view line, double nowMs);

}  // namespace vbus
