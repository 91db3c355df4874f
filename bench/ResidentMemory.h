#pragma once

#include <fstream>
#include <string>

namespace bench {

// The process's resident set in KiB as the kernel counts it, or -1 where /proc cannot tell.
inline long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

}  // namespace bench
