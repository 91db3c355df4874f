#pragma once

// The serial line every benchmark opens to the bus or a pseudo-terminal.
#include <cstdint>

#include "serial/Sio.h"

namespace bench {

// Opens the port as the ccTalk line: 9600 baud, eight data bits, no parity; false when it cannot.
inline bool OpenAt9600(serial::Sio& sio, std::uint8_t port) {
    if (sio.SioReset(port, 1024, 1024) < 0) return false;
    sio.SioBaud(port, 5);
    sio.SioParms(port, 0, 0, 8);
    return true;
}

}  // namespace bench
