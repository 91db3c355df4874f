#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cctalk/Transact.h"

namespace devices {

// One device given an address of its own.
struct ClashMove {
    std::optional<std::uint32_t> serial;
    std::string category;
    std::uint8_t from = 0;  // the address it had before the resolve touched it
    std::uint8_t to = 0;
};

struct ClashReport {
    std::vector<ClashMove> moves;
    int clashesLeft = 0;
    int rounds = 0;
    bool interrupted = false;
    bool noEcho = false;  // an address poll came back without its echo: nothing could be judged
};

// Untangles devices that share an address. Each round finds the addresses an address poll (253)
// returns and takes one whose serial number (242) does not come back whole for a clash; every
// device there draws a random address (250), the next address poll finds where they went, and
// each found alone is moved with address change (251): the first back to the shared address, the
// others to the free addresses nearest to it. A draw that lands on a device that never clashed is
// drawn apart again and that device put back where it was; a move's "from" is where the device was
// before the resolve. Rounds repeat until no clash is left or `rounds`
// have run; stop() is asked between transactions that leave the bus in order.
ClashReport ResolveClashes(cctalk::Link& link, int rounds = 8, const std::function<bool()>& stop = {});

}  // namespace devices
