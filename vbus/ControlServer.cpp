#include "vbus/ControlServer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "vbus/ControlClient.h"
#include "vbus/Options.h"

namespace vbus {

namespace {

bool MakeAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// Whether a bus answers at the socket already.
bool SomebodyListens(const std::string& path) {
    sockaddr_un address{};
    if (!MakeAddress(path, address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool listens = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return listens;
}

std::optional<std::string> CheckControlPath(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat d {};
    if (::stat(dir.c_str(), &d) != 0 || !S_ISDIR(d.st_mode))
        return "no directory " + dir + " for the control socket";
    const bool othersWrite =
        (d.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (d.st_uid != getuid() && d.st_uid != 0);
    if (othersWrite && !(d.st_mode & S_ISVTX))
        return "the directory " + dir +
               " of the control socket is writable by other users; choose another --control";
    struct stat s {};
    if (::lstat(path.c_str(), &s) != 0) return std::nullopt;
    if (!S_ISSOCK(s.st_mode)) return path + " exists and is not a socket";
    if (s.st_uid != getuid()) return path + " belongs to another user";
    if (SomebodyListens(path)) return "another bus serves " + path;
    // A socket left behind by a bus that ended without tidying up.
    ::unlink(path.c_str());
    return std::nullopt;
}

}  // namespace

std::string DefaultControlPath(const std::string& link) {
    if (link == DefaultLinkPath()) {
        const std::string dir = PrivateLinkDirectory();
        return dir.empty() ? link + "-control" : dir + "/control";
    }
    return link + ".control";
}

ControlServer::~ControlServer() {
    for (auto& c : m_clients) ::close(c.fd);
    if (m_listener >= 0) {
        ::close(m_listener);
        ::unlink(m_path.c_str());
    }
}

std::optional<std::string> ControlServer::listen(const std::string& path) {
    if (auto error = CheckControlPath(path)) return error;
    sockaddr_un address{};
    if (!MakeAddress(path, address)) return "the control socket path " + path + " is too long";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string("cannot make a socket: ") + std::strerror(errno);
    // Made with mode 0600 from the start: nobody else gets a moment to connect.
    const mode_t old = ::umask(0177);
    const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int bindErrno = errno;
    ::umask(old);
    if (bound != 0 || ::listen(fd, 16) != 0) {
        const std::string error =
            "cannot listen at " + path + ": " + std::strerror(bound != 0 ? bindErrno : errno);
        ::close(fd);
        return error;
    }
    ::chmod(path.c_str(), 0600);
    m_listener = fd;
    m_path = path;
    return std::nullopt;
}

void ControlServer::addPollFds(std::vector<pollfd>& fds) const {
    if (m_listener < 0) return;
    fds.push_back({m_listener, POLLIN, 0});
    for (const auto& c : m_clients) {
        short events = c.closing ? 0 : POLLIN;
        if (!c.out.empty()) events |= POLLOUT;
        fds.push_back({c.fd, events, 0});
    }
}

void ControlServer::queue(Client& client, const std::string& line) {
    // A client that does not read its answers loses them rather than holding up the bus.
    if (client.out.size() + line.size() + 1 > kMaxUnread) {
        ++m_dropped;
        return;
    }
    client.out += line;
    client.out += '\n';
}

void ControlServer::flush(Client& client) {
    while (!client.out.empty()) {
        const ssize_t n =
            ::send(client.fd, client.out.data(), client.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // A refused client gets no second chance to read.
                if (client.closing) client.out.clear();
                return;
            }
            client.out.clear();
            client.closing = true;
            return;
        }
        client.out.erase(0, static_cast<std::size_t>(n));
    }
}

void ControlServer::accept() {
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        Client client;
        client.fd = fd;
        if (m_clients.size() >= kMaxClients) {
            queue(client, "error: too many clients (at most " + std::to_string(kMaxClients) + ")");
            client.closing = true;
            flush(client);
            ::close(fd);
            continue;
        }
        m_clients.push_back(std::move(client));
    }
}

void ControlServer::read(Client& client, const Handler& handler) {
    char buffer[4096];
    // One read a turn, so that a client that writes without end cannot keep the bus from its line.
    const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        client.closing = true;
        return;
    }
    if (n < 0) return;
    client.in.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (;;) {
        const auto newline = client.in.find('\n', start);
        if (newline == std::string::npos) break;
        if (newline - start > kMaxLine) break;
        queue(client, handler(std::string_view(client.in).substr(start, newline - start)));
        start = newline + 1;
    }
    client.in.erase(0, start);
    const auto newline = client.in.find('\n');
    if ((newline == std::string::npos ? client.in.size() : newline) > kMaxLine) {
        queue(client, "error: line longer than " + std::to_string(kMaxLine) + " bytes");
        client.in.clear();
        client.closing = true;
    }
}

void ControlServer::serve(const std::vector<pollfd>& fds, const Handler& handler) {
    for (const auto& p : fds) {
        if (p.revents == 0) continue;
        if (p.fd == m_listener) {
            accept();
            continue;
        }
        auto it =
            std::find_if(m_clients.begin(), m_clients.end(), [&](const Client& c) { return c.fd == p.fd; });
        if (it == m_clients.end()) continue;
        // A client on its way out gets no more lines carried out.
        if (!it->closing && (p.revents & (POLLIN | POLLHUP | POLLERR))) read(*it, handler);
        flush(*it);
    }
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        if (it->closing && it->out.empty()) {
            ::close(it->fd);
            it = m_clients.erase(it);
        } else {
            ++it;
        }
    }
}

bool SendControlLines(const std::string& path, const std::vector<std::string>& lines,
                      const std::function<void(const std::string&)>& answer, std::string& error) {
    ControlClient client;
    if (std::string why = client.connect(path); !why.empty()) {
        error = std::move(why);
        return false;
    }
    // Each line has its answer before the next goes, so the answers pair with the lines.
    for (const auto& line : lines) {
        std::string reply;
        if (!client.send(line, reply, 10000)) {
            error = reply;
            return false;
        }
        answer(reply);
    }
    return true;
}

}  // namespace vbus
