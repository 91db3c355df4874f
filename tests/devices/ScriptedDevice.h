#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "cctalk/Frame.h"
#include "cctalk/Transact.h"
#include "serial/FakeLine.h"

namespace devices::test {

using Bytes = std::vector<std::uint8_t>;

// What the scripted device does with one request.
struct Answer {
    enum Kind { Ack, Nak, Silent } kind = Ack;
    Bytes data;
};
inline Answer Ack(Bytes data = {}) {
    return {Answer::Ack, std::move(data)};
}
inline Answer Nak() {
    return {Answer::Nak, {}};
}
inline Answer Silent() {
    return {Answer::Silent, {}};
}

struct Request {
    std::uint8_t header;
    Bytes data;
};

// A device at address 2 on a fake line: each header answers through its handler, a header with
// none answers NAK. Every request is recorded.
class ScriptedDevice : public ::testing::Test {
protected:
    static constexpr std::uint8_t kAddress = 2;
    using Handler = std::function<Answer(const Bytes& data)>;

    void SetUp() override {
        ASSERT_EQ(sio.SioReset(port, 1024, 1024), 0);
        fake().setFramePeer([this](const Bytes& frame) { return answer(frame); });
    }
    serial::FakeLine& fake() { return *static_cast<serial::FakeLine*>(sio.line(port)); }

    void on(std::uint8_t header, Handler handler) { handlers[header] = std::move(handler); }
    void on(std::uint8_t header, Answer fixed) {
        handlers[header] = [fixed](const Bytes&) { return fixed; };
    }
    // The headers asked, in order.
    std::vector<std::uint8_t> headers() const {
        std::vector<std::uint8_t> h;
        for (const Request& r : requests) h.push_back(r.header);
        return h;
    }

    serial::Sio sio{serial::FakeLineFactory()};
    std::uint8_t port = 0;
    cctalk::Link link{sio, port};
    std::map<std::uint8_t, Handler> handlers;
    std::vector<Request> requests;

private:
    Bytes answer(const Bytes& frame) {
        if (frame.size() < 5 || frame[0] != kAddress) return {};
        const Request request{frame[3], Bytes(frame.begin() + 4, frame.end() - 1)};
        requests.push_back(request);
        const auto it = handlers.find(request.header);
        const Answer a = it == handlers.end() ? Nak() : it->second(request.data);
        if (a.kind == Answer::Silent) return {};
        Bytes reply{1, static_cast<std::uint8_t>(a.data.size()), kAddress,
                    a.kind == Answer::Nak ? cctalk::kHeaderNak : cctalk::kHeaderAck};
        reply.insert(reply.end(), a.data.begin(), a.data.end());
        reply.push_back(cctalk::Checksum(reply.data(), reply.size()));
        return reply;
    }
};

inline Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

}  // namespace devices::test
