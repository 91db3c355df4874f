#pragma once

#include <string>

namespace cctalk {

// A client of the virtual bus's control socket (a Unix stream socket): one line out, one line
// back, "ok" or "error: REASON".
class ControlClient {
public:
    ControlClient() = default;
    ~ControlClient();
    ControlClient(const ControlClient&) = delete;
    ControlClient& operator=(const ControlClient&) = delete;

    // An empty text when connected, else why not.
    std::string connect(const std::string& path);
    // Sends line and reads the answer; false when the socket failed or did not answer within
    // timeoutMs (answer then says what happened).
    bool send(const std::string& line, std::string& answer, int timeoutMs = 5000);

private:
    int m_fd = -1;
    std::string m_pending;  // bytes after the last answer's newline
};

}  // namespace cctalk
