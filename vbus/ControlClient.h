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
