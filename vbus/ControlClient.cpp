/*
 * Talks to a control socket over a blocking Unix stream connection. connect() must succeed before
 * send(), which writes one line and then collects bytes in m_pending until a whole line can be
 * taken as the answer. Bytes beyond that line stay in m_pending for the next call.
 */
#include "vbus/ControlClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace vbus {

ControlClient::~ControlClient() {
    if (m_fd >= 0) ::close(m_fd);
}

std::string ControlClient::connect(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The >= keeps room for the terminating zero that the copy below includes: with a sun_path of
    // 108 bytes, 107 characters is the longest path.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return "control socket path '" + path + "' is empty or too long";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string("cannot make a socket: ") + std::strerror(errno);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Kept at once, because close() may overwrite errno before it is compared below.
        const int code = errno;
        const std::string why = std::strerror(code);
        ::close(fd);
        // No socket file, or one whose bus has gone: nobody is there to answer.
        if (code == ENOENT || code == ECONNREFUSED)
            return "no bus listens at " + path + ": is cctalk-vbus running, and is " + path +
                   " its --control socket?";
        return "cannot connect to the control socket " + path + ": " + why;
    }
    // The old connection goes only once the new one stands, so a failed connect() leaves it as it
    // was. Its leftover bytes must go too, or they would be read as an answer from the new peer.
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
    m_pending.clear();
    return {};
}

bool ControlClient::send(const std::string& line, std::string& answer, int timeoutMs) {
    answer.clear();
    if (m_fd < 0) {
        answer = "not connected";
        return false;
    }
    const std::string out = line + "\n";
    for (std::size_t done = 0; done < out.size();) {
        // The socket may take only part of the line, hence the loop. MSG_NOSIGNAL turns a vanished
        // peer into an error return instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(m_fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            answer = std::string("cannot send: ") + std::strerror(errno);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // Fixed once, after sending, so an answer that trickles in does not extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (TakeLine(m_pending, answer)) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            answer = "no answer within " + std::to_string(timeoutMs) + " ms";
            return false;
        }
        pollfd wait{m_fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // A timeout is not reported here: the next turn finds no time left and words the failure.
        if (ready <= 0) continue;
        char buffer[512];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            answer = n == 0 ? "the bus closed the control socket"
                            : std::string("cannot read: ") + std::strerror(errno);
            return false;
        }
        m_pending.append(buffer, static_cast<std::size_t>(n));
        if (m_pending.size() > 64 * 1024) {
            answer = "an answer longer than 64 KiB";
            return false;
        }
    }
}

std::unique_ptr<ControlChannel> MakeControlClient() {
    return std::make_unique<ControlClient>();
}

}  // namespace vbus
