#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vbus/LineEngine.h"
#include "vbus/devices/DeviceModel.h"

namespace vbus::test {

// Frames built here with their own checksum arithmetic, so a wrong checksum in the code under
// test cannot hide behind the same mistake in the expectation.
inline Bytes WithSum(Bytes bytes) {
    unsigned sum = 0;
    for (auto b : bytes) sum += b;
    bytes.push_back(static_cast<std::uint8_t>((256 - sum % 256) % 256));
    return bytes;
}

// A request from the host (address 1).
inline Bytes Req(std::uint8_t destination, std::uint8_t header, Bytes data = {}) {
    Bytes frame{destination, static_cast<std::uint8_t>(data.size()), 1, header};
    frame.insert(frame.end(), data.begin(), data.end());
    return WithSum(frame);
}

// A reply to the host.
inline Bytes Rep(std::uint8_t source, std::uint8_t header, Bytes data = {}) {
    Bytes frame{1, static_cast<std::uint8_t>(data.size()), source, header};
    frame.insert(frame.end(), data.begin(), data.end());
    return WithSum(frame);
}

inline Bytes Ack(std::uint8_t source, Bytes data = {}) {
    return Rep(source, 0, std::move(data));
}
inline Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// One exchange with a device at a moment of its clock.
struct Step {
    const char* what;
    double atMs;
    Bytes request;
    Bytes reply;  // empty: no answer
};

inline void RunSteps(DeviceModel& device, const std::vector<Step>& steps) {
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(device.reply(s.request, s.atMs), s.reply);
    }
}

// A byte the line engine laid out for the host, with the time it arrives.
struct Timed {
    double atMs;
    std::uint8_t byte;
};

// Everything the engine has laid out for the host, in the order it arrives.
inline std::vector<Timed> Drain(LineEngine& engine) {
    std::vector<Timed> out;
    while (engine.nextDueMs() != LineEngine::kNever) {
        const double at = engine.nextDueMs();
        for (auto b : engine.takeDue(at)) out.push_back({at, b});
    }
    return out;
}

}  // namespace vbus::test
