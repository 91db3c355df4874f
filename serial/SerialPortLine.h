#pragma once

#include <memory>
#include <string>

#include "serial/Line.h"

namespace serial {

// A real line over QSerialPort, for serial devices, USB adapters and pseudo-terminals.
std::unique_ptr<Line> MakeSerialPortLine(const std::string& deviceName);

// Factory of the real lines, named by PortDeviceName.
LineFactory RealLineFactory();

}  // namespace serial
