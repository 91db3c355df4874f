#pragma once

// A fixture that runs one-case sequences against a scripted device at address 2 on the fake line,
// with the line's own clock for the runner's time and sleeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sequences/SequenceReader.h"
#include "sequences/SequenceRunner.h"
#include "serial/FakeLine.h"
#include "tests/support/ScriptedDevice.h"

namespace sequences {

class SequenceOnFakeLine : public ::testing::Test {
protected:
    using Bytes = std::vector<std::uint8_t>;

    void SetUp() override {
        ASSERT_EQ(sio.SioReset(port, 1024, 1024), 0);
        fake().setFramePeer([this](const Bytes& frame) { return device(frame); });
        hooks.nowMs = [this] { return fake().nowMs(); };
        hooks.sleepMs = [this](double ms) { fake().advanceMs(ms); };
    }
    serial::FakeLine& fake() { return *static_cast<serial::FakeLine*>(sio.line(port)); }
    // The steps of a one-case sequence (YAML list items, indented as under "steps:"), each one's result.
    std::vector<StepResult> run(const std::string& steps) {
        const ReadResult read = ReadSequenceText("tests:\n  - name: c\n    steps:\n" + steps, "t.yaml");
        EXPECT_TRUE(read.sequence) << read.error.text();
        if (!read.sequence) return {};
        const RunResult result = RunSequence(*read.sequence, link, hooks);
        return result.cases.empty() ? std::vector<StepResult>{} : result.cases[0].steps;
    }

    testsupport::ScriptedDevice device{2, testsupport::Nak()};
    serial::Sio sio{serial::FakeLineFactory()};
    std::uint8_t port = 0;
    cctalk::Link link{sio, port};
    RunHooks hooks;
};

}  // namespace sequences
