#pragma once

// The command line's device verbs run against a scripted device on the fake line: the port opened
// at 9600 baud, the output caught, the virtual clock standing for the waits, and Ctrl+C as a flag.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <vector>

#include "cctalk/Transact.h"
#include "cli/CliRun.h"
#include "cli/DeviceCommands.h"
#include "serial/FakeLine.h"
#include "tests/support/ScriptedDevice.h"

namespace testsupport {

class FakeLineCli : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cli::OpenPort(sio, port, 5)); }
    serial::FakeLine& fake() { return *static_cast<serial::FakeLine*>(sio.line(port)); }
    void plug(ScriptedDevice& device) {
        fake().setFramePeer([&device](const std::vector<std::uint8_t>& frame) { return device(frame); });
    }

    serial::Sio sio{serial::FakeLineFactory()};
    std::uint8_t port = 0;
    cctalk::Link link{sio, port};
    std::ostringstream out, err;
    bool stop = false;
    cli::DeviceIo io{out, err, [this] { return stop; }, [this] { return fake().nowMs(); },
                     [this](double ms) { fake().advanceMs(ms); }};
};

}  // namespace testsupport
