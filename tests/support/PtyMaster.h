#pragma once

// The master side of a pseudo-terminal, playing the device for a line opened on its slave path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

// Opens a new pseudo-terminal's master and names its slave; a fatal failure when it cannot, so call it
// under ASSERT_NO_FATAL_FAILURE.
inline void OpenPtyMaster(int& master, std::string& slave) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    slave = ptsname(master);
}

// Up to count bytes from the master, as they come; fewer when none comes for five seconds.
inline std::vector<std::uint8_t> ReadPty(int master, std::size_t count) {
    std::vector<std::uint8_t> got;
    while (got.size() < count) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) break;
        std::uint8_t buffer[64];
        const ssize_t n = ::read(master, buffer, std::min(sizeof buffer, count - got.size()));
        if (n <= 0) break;
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

}  // namespace testsupport
