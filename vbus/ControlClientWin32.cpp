// The control socket's client on Windows, where Unix stream sockets come with Winsock (Windows 10
// and later); an older system, or Wine, says it has none in the words of its own error.
#include <winsock2.h>
// winsock2.h first
#include <afunix.h>

#include <chrono>
#include <cstring>

#include "vbus/ControlClient.h"

namespace vbus {

namespace {

// The system allocates the message text, so it is freed with LocalFree once copied. Trailing full
// stops and line ends are cut, because callers put the words inside an answer that has to stay one
// line.
std::string SocketError(int code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    // Codes the system has no text for still give something readable, such as "socket error
    // 12345".
    std::string words = length && text ? std::string(text, length) : "socket error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.'))
        words.pop_back();
    return words;
}

// The static is initialised by the first call only, so Winsock is started once per process. The
// result is remembered either way: after a failure, later calls return false without trying again.
bool StartWinsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// m_fd is an int because the class is shared with the POSIX client, while SOCKET is a wider
// unsigned type. Callers check m_fd >= 0 first, since -1 means no connection.
SOCKET AsSocket(int fd) {
    return static_cast<SOCKET>(fd);
}

}  // namespace

ControlClient::~ControlClient() {
    if (m_fd >= 0) closesocket(AsSocket(m_fd));
}

std::string ControlClient::connect(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that fills sun_path completely is refused as well, as the copy below also writes the
    // terminating zero.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return "control socket path '" + path + "' is empty or too long";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (!StartWinsock()) return "cannot make a socket: " + SocketError(WSAGetLastError());
    const SOCKET s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) {
        const int code = WSAGetLastError();
        // A system without Unix sockets (before Windows 10, or Wine) fails each control step in
        // these words instead of the whole run, so a sequence's other cases still run.
        // While unconnected, m_pending keeps that reason.
        if (code == WSAEAFNOSUPPORT) {
            m_pending =
                "this system has no Unix sockets for the bus's control socket (Windows 10 and later have "
                "them)";
            // The empty text counts as connected for the caller. The reason comes out in send(),
            // which finds m_fd negative on a client that never had a connection.
            return {};
        }
        return "cannot make a socket: " + SocketError(code);
    }
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Read before closesocket(), which may set an error code of its own.
        const int code = WSAGetLastError();
        closesocket(s);
        if (code == WSAECONNREFUSED || code == WSAENOTSOCK)
            return "no bus listens at " + path + ": is cctalk-vbus running, and is " + path +
                   " its --control socket?";
        return "cannot connect to the control socket " + path + ": " + SocketError(code);
    }
    // Replaces an earlier connection only after the new one succeeded. Clearing m_pending drops
    // both that connection's unread bytes and a reason kept by an earlier call.
    if (m_fd >= 0) closesocket(AsSocket(m_fd));
    m_fd = static_cast<int>(s);
    m_pending.clear();
    return {};
}

bool ControlClient::send(const std::string& line, std::string& answer, int timeoutMs) {
    answer.clear();
    if (m_fd < 0) {
        // Without a connection m_pending holds a reason, not received bytes.
        answer = m_pending.empty() ? "not connected" : m_pending;
        return false;
    }
    const std::string out = line + "\n";
    for (std::size_t done = 0; done < out.size();) {
        // Winsock takes the length as an int and may send less than asked, so the loop goes on
        // from done. No flag against SIGPIPE is needed, as Windows has no such signal.
        const int n = ::send(AsSocket(m_fd), out.data() + done, static_cast<int>(out.size() - done), 0);
        if (n <= 0) {
            answer = "cannot send: " + SocketError(WSAGetLastError());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // One deadline covers the whole answer, however many pieces it comes in; the time spent
    // sending is not counted.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Tried before waiting, since an earlier recv() may already have brought this line whole.
        if (TakeLine(m_pending, answer)) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            answer = "no answer within " + std::to_string(timeoutMs) + " ms";
            return false;
        }
        WSAPOLLFD wait{AsSocket(m_fd), POLLRDNORM, 0};
        // Zero (timeout) and a negative result (failure) both go back to the deadline check, which
        // ends the loop.
        if (WSAPoll(&wait, 1, static_cast<INT>(left.count())) <= 0) continue;
        char buffer[512];
        const int n = ::recv(AsSocket(m_fd), buffer, sizeof buffer, 0);
        if (n <= 0) {
            answer = n == 0 ? "the bus closed the control socket"
                            : "cannot read: " + SocketError(WSAGetLastError());
            return false;
        }
        m_pending.append(buffer, static_cast<std::size_t>(n));
        // Keeps a peer that never sends a newline from growing the buffer until the deadline.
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
