#pragma once

// A device on the fake line answering by header from a script, recording every request, so a test
// can say what the device answers and check what the command sent.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cctalk/Frame.h"

namespace testsupport {

struct Answer {
    enum class Kind { Ack, Nak, Silent };
    Kind kind = Kind::Ack;
    std::vector<std::uint8_t> data;
};
inline Answer Ack(std::vector<std::uint8_t> data = {}) {
    return {Answer::Kind::Ack, std::move(data)};
}
// A text reply: a name of its own, so that a braced list of bytes is never taken for a text.
inline Answer AckText(const std::string& text) {
    return {Answer::Kind::Ack, std::vector<std::uint8_t>(text.begin(), text.end())};
}
inline Answer Nak() {
    return {Answer::Kind::Nak, {}};
}
inline Answer Silent() {
    return {Answer::Kind::Silent, {}};
}

class ScriptedDevice {
public:
    using Handler = std::function<Answer(const std::vector<std::uint8_t>& data)>;
    struct Request {
        std::uint8_t header;
        std::vector<std::uint8_t> data;
    };

    // A header without a handler gets `unhandled`: no reply by default.
    explicit ScriptedDevice(std::uint8_t address, Answer unhandled = Silent())
        : m_address(address), m_unhandled(std::move(unhandled)) {}

    void on(std::uint8_t header, Handler handler) { m_handlers[header] = std::move(handler); }
    void on(std::uint8_t header, Answer answer) {
        m_handlers[header] = [answer](const std::vector<std::uint8_t>&) { return answer; };
    }

    // For FakeLine::setFramePeer: a frame (8-bit sum form) in, the reply frame out.
    std::vector<std::uint8_t> operator()(const std::vector<std::uint8_t>& frame) {
        if (frame.size() < 5 || frame[0] != m_address) return {};
        const std::uint8_t header = frame[3];
        const std::vector<std::uint8_t> data(frame.begin() + 4, frame.end() - 1);
        m_requests.push_back({header, data});
        const auto handler = m_handlers.find(header);
        const Answer answer = handler == m_handlers.end() ? m_unhandled : handler->second(data);
        if (answer.kind == Answer::Kind::Silent) return {};
        std::vector<std::uint8_t> reply{
            1, static_cast<std::uint8_t>(answer.data.size()), m_address,
            answer.kind == Answer::Kind::Nak ? cctalk::kHeaderNak : cctalk::kHeaderAck};
        reply.insert(reply.end(), answer.data.begin(), answer.data.end());
        reply.push_back(cctalk::Checksum(reply.data(), reply.size()));
        return reply;
    }

    std::vector<Request>& requests() { return m_requests; }
    const std::vector<Request>& requests() const { return m_requests; }
    // The data of every request with this header, in order.
    std::vector<std::vector<std::uint8_t>> sent(std::uint8_t header) const {
        std::vector<std::vector<std::uint8_t>> found;
        for (const Request& r : m_requests)
            if (r.header == header) found.push_back(r.data);
        return found;
    }
    int count(std::uint8_t header) const { return static_cast<int>(sent(header).size()); }

private:
    std::uint8_t m_address;
    Answer m_unhandled;
    std::map<std::uint8_t, Handler> m_handlers;
    std::vector<Request> m_requests;
};

}  // namespace testsupport
