#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "cctalk/Transact.h"
#include "serial/FakeLine.h"
#include "tests/support/ScriptedDevice.h"

namespace devices::test {

using Bytes = std::vector<std::uint8_t>;
using testsupport::Ack;
using testsupport::Answer;
using testsupport::Nak;
using testsupport::Silent;
using Request = testsupport::ScriptedDevice::Request;

// A device at address 2 on a fake line: each header answers through its handler, a header with
// none answers NAK. Every request is recorded.
class ScriptedDevice : public ::testing::Test {
protected:
    static constexpr std::uint8_t kAddress = 2;
    using Handler = testsupport::ScriptedDevice::Handler;

    void SetUp() override {
        ASSERT_EQ(sio.SioReset(port, 1024, 1024), 0);
        fake().setFramePeer([this](const Bytes& frame) { return m_device(frame); });
    }
    serial::FakeLine& fake() { return *static_cast<serial::FakeLine*>(sio.line(port)); }

    void on(std::uint8_t header, Handler handler) { m_device.on(header, std::move(handler)); }
    void on(std::uint8_t header, Answer fixed) { m_device.on(header, std::move(fixed)); }
    // The headers asked, in order.
    std::vector<std::uint8_t> headers() const {
        std::vector<std::uint8_t> h;
        for (const Request& r : requests) h.push_back(r.header);
        return h;
    }

private:
    testsupport::ScriptedDevice m_device{kAddress, Nak()};

protected:
    serial::Sio sio{serial::FakeLineFactory()};
    std::uint8_t port = 0;
    cctalk::Link link{sio, port};
    std::vector<Request>& requests = m_device.requests();
};

inline Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

}  // namespace devices::test
