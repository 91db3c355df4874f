#pragma once

#include <memory>
#include <string>
#include <vector>

#include "serial/Line.h"

namespace serial {

// A line straight over the operating system, with no Qt: termios on Linux and other POSIX
// systems, the Win32 communications API on Windows. The command-line programs use it.
std::unique_ptr<Line> MakeNativeLine(const std::string& deviceName);

// Factory of native lines, named by PortDeviceName.
LineFactory NativeLineFactory();

// One serial port the system knows of: where to open it and, when the system says, what it is.
struct PortInfo {
    std::string device;       // /dev/ttyUSB0, COM3
    std::string description;  // the adapter's product name or the driver's name; may be empty
};

// The serial ports present on this machine: from sysfs on Linux, from the registry's SERIALCOMM
// key on Windows. Sorted by device name.
std::vector<PortInfo> ListSerialPorts();

}  // namespace serial
