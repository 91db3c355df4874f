#pragma once

#include <string>

namespace serial {

// The device behind port n (COM n+1): the environment variable CCTALK_COM<n+1> when set,
// else /dev/ttyS<n> on Linux and COM<n+1> on Windows.
std::string PortDeviceName(int port);

// The device of a command-line port argument: "COM1".."COM11" map as above, anything else is
// taken as a device path. Empty when the text is neither.
std::string DeviceOfPortArgument(const std::string& text);

}  // namespace serial
