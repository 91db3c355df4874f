#pragma once

#include <poll.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vbus {

// The bus's control socket: a Unix stream socket that takes one line and gives one line back. It is
// served from the bus's own poll and never blocks it: lines are bounded, clients are few, and the
// answers of a client that does not read them are dropped.
class ControlServer {
public:
    static constexpr std::size_t kMaxLine = 4096;
    static constexpr std::size_t kMaxClients = 8;
    static constexpr std::size_t kMaxUnread = 64 * 1024;
    using Handler = std::function<std::string(std::string_view line)>;

    ControlServer() = default;
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Listens at path, mode 0600, under the same rules as the bus's link: no directory others may
    // write to, and nothing but a stale socket of ours at the path. The error when it cannot.
    std::optional<std::string> listen(const std::string& path);
    bool listening() const { return m_listener >= 0; }

    // Appends the descriptors to poll and what to wait for on each.
    void addPollFds(std::vector<pollfd>& fds) const;
    // Serves what the poll found ready (fds as filled by addPollFds, with revents): new clients,
    // their lines through handler, their answers. Never waits.
    void serve(const std::vector<pollfd>& fds, const Handler& handler);

    std::size_t clients() const { return m_clients.size(); }
    std::size_t answersDropped() const { return m_dropped; }

private:
    struct Client {
        int fd = -1;
        std::string in, out;
        bool closing = false;  // close once what is queued has gone, or at once if it cannot
    };
    void accept();
    void read(Client& client, const Handler& handler);
    void flush(Client& client);
    void queue(Client& client, const std::string& line);

    int m_listener = -1;
    std::string m_path;
    std::vector<Client> m_clients;
    std::size_t m_dropped = 0;
};

// Where the control socket goes when --control is not given: beside the link.
std::string DefaultControlPath(const std::string& link);

// Sends each line to the control socket at path and gives each answer to answer; false with the
// error when the socket cannot be reached or stops answering.
bool SendControlLines(const std::string& path, const std::vector<std::string>& lines,
                      const std::function<void(const std::string&)>& answer, std::string& error);

}  // namespace vbus
