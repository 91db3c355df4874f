#pragma once

// A device at the far end of a pseudo-terminal, for tests and benchmarks of the real line: it
// echoes every byte as the bus interface does, cuts the bytes into frames by their length byte
// and writes each frame's answer at once.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class PtyPeer {
public:
    using Answer = std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>& frame)>;

    explicit PtyPeer(Answer answer, bool echo = true) : m_answer(std::move(answer)), m_echo(echo) {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) return;
        m_slavePath = ptsname(m_master);
        // Held open so the master never sees a hang-up between two users of the slave, and made
        // raw so the terminal layer neither echoes nor translates anything itself.
        m_slaveHold = ::open(m_slavePath.c_str(), O_RDWR | O_NOCTTY);
        termios raw{};
        if (m_slaveHold >= 0 && tcgetattr(m_slaveHold, &raw) == 0) {
            cfmakeraw(&raw);
            tcsetattr(m_slaveHold, TCSANOW, &raw);
        }
        if (pipe(m_wake) != 0) return;
        m_thread = std::thread([this] { run(); });
    }

    ~PtyPeer() {
        if (m_thread.joinable()) {
            const char stop = 0;
            (void)!::write(m_wake[1], &stop, 1);
            m_thread.join();
        }
        for (int fd : {m_wake[0], m_wake[1], m_slaveHold, m_master})
            if (fd >= 0) ::close(fd);
    }
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    bool ok() const { return m_thread.joinable() && m_slaveHold >= 0; }
    const std::string& slavePath() const { return m_slavePath; }

    // Every byte the program under test wrote.
    std::vector<std::uint8_t> received() const {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    void run() {
        using Clock = std::chrono::steady_clock;
        std::vector<std::uint8_t> frame;
        Clock::time_point last{};
        while (true) {
            pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) continue;
            std::uint8_t buffer[512];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0) continue;
            {
                std::lock_guard lock(m_mutex);
                m_received.insert(m_received.end(), buffer, buffer + n);
            }
            if (m_echo) writeAll(buffer, static_cast<std::size_t>(n));
            // A pause starts a new frame, as a device's own inter-byte timeout would.
            const Clock::time_point now = Clock::now();
            if (now - last > std::chrono::milliseconds(50)) frame.clear();
            last = now;
            for (ssize_t i = 0; i < n; ++i) {
                frame.push_back(buffer[i]);
                if (frame.size() >= 2 && frame.size() == static_cast<std::size_t>(frame[1]) + 5u) {
                    const std::vector<std::uint8_t> reply =
                        m_answer ? m_answer(frame) : std::vector<std::uint8_t>{};
                    if (!reply.empty()) writeAll(reply.data(), reply.size());
                    frame.clear();
                }
            }
        }
    }

    void writeAll(const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(m_master, data, size);
            if (n <= 0) return;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }

    Answer m_answer;
    bool m_echo;
    int m_master = -1;
    int m_slaveHold = -1;
    int m_wake[2] = {-1, -1};
    std::string m_slavePath;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::uint8_t> m_received;
};

// The simple poll answer of a device at `address`: ACK from that address to the console.
inline std::vector<std::uint8_t> AckFrom(std::uint8_t address) {
    return {1, 0, address, 0, static_cast<std::uint8_t>(0 - 1 - address)};
}

}  // namespace testsupport
