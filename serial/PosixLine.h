#pragma once

#include <termios.h>

#include <memory>
#include <string>

#include "serial/Line.h"

namespace serial {

// A line over termios: raw 8N1 by default, the port held exclusively (a lock file in the
// system's lock folder, as Qt Serial Port and the UUCP tools write it, and TIOCEXCL), reads
// that never block and waits that end when a byte arrives.
std::unique_ptr<Line> MakePosixLine(const std::string& deviceName);

// The lock file that guards a device: LCK.. and the device's name without /dev/, slashes made
// underscores, in the first lock folder we may write; empty when there is none.
std::string LockFilePath(const std::string& deviceName);

// The rate of a termios speed code, 0 for one we do not know.
int RateOfSpeed(speed_t speed);
// The termios speed code of a rate, B0 for one we do not know.
speed_t SpeedOfRate(int rate);

}  // namespace serial
