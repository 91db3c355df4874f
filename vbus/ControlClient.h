#pragma once

#include <memory>
#include <string>

namespace vbus {

// The virtual bus's control socket as a client sees it: one line out, one line back, "ok" or
// "error: REASON".
class ControlChannel {
public:
    virtual ~ControlChannel() = default;
    // An empty text when connected, else why not.
    virtual std::string connect(const std::string& path) = 0;
    // Sends line and reads the answer; false when the socket failed or did not answer within
    // timeoutMs (answer then says what happened).
    virtual bool send(const std::string& line, std::string& answer, int timeoutMs) = 0;
};

// Moves the first whole line of what came in so far into answer (without its line end); false while
// no line has come whole. Shared by the socket clients of both systems.
inline bool TakeLine(std::string& pending, std::string& answer) {
    const std::size_t end = pending.find('\n');
    if (end == std::string::npos) return false;
    answer = pending.substr(0, end);
    pending.erase(0, end + 1);
    if (!answer.empty() && answer.back() == '\r') answer.pop_back();
    return true;
}

// The client over a Unix stream socket.
class ControlClient : public ControlChannel {
public:
    ControlClient() = default;
    ~ControlClient() override;
    ControlClient(const ControlClient&) = delete;
    ControlClient& operator=(const ControlClient&) = delete;

    std::string connect(const std::string& path) override;
    bool send(const std::string& line, std::string& answer, int timeoutMs = 5000) override;

private:
    int m_fd = -1;
    std::string m_pending;  // bytes after the last answer's newline
};

std::unique_ptr<ControlChannel> MakeControlClient();

}  // namespace vbus
