// The service steps of a sequence file on arbitrary text, read and then run against a simulated
// coin acceptor on the fake line: the reader keeps every value within what the device layer takes,
// the run ends, and no PIN step repeats its PIN.
#include <cctype>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "sequences/SequenceReader.h"
#include "sequences/SequenceRunner.h"
#include "serial/FakeLine.h"
#include "vbus/devices/SimulatedCoinAcceptor.h"

namespace {

using sequences::Step;

// Checks the values read and whether the steps are short enough to run (no repeats or long waits).
bool CheckSteps(const std::vector<Step>& steps, std::size_t& count) {
    bool runnable = true;
    for (const Step& step : steps) {
        const sequences::ServiceStep& s = step.service;
        ++count;
        for (const auto& [channel, path] : s.paths)
            FUZZ_CHECK(channel >= 1 && channel <= 16 && path >= 1 && path <= 8);
        for (const auto& [channel, path] : s.expectPaths)
            FUZZ_CHECK(channel >= 1 && channel <= 16 && path >= 1 && path <= 8);
        if (step.kind == Step::Kind::Teach || step.kind == Step::Kind::CoinId)
            FUZZ_CHECK(s.channel >= 1 && s.channel <= 16);
        if (step.kind == Step::Kind::CoinId) {
            FUZZ_CHECK(s.id.size() == 6);
            for (char c : s.id) FUZZ_CHECK(std::isprint(static_cast<unsigned char>(c)));
        }
        if (step.kind == Step::Kind::Address) FUZZ_CHECK(s.random || (s.to && *s.to >= 2));
        for (const auto& counter : s.counters)
            FUZZ_CHECK(!counter || (counter->value >= 0 && counter->value <= 0xFFFFFF));
        if (step.kind == Step::Kind::Storage) FUZZ_CHECK(s.readBlock.has_value() != s.writeBlock.has_value());
        if (step.kind == Step::Kind::Repeat || step.kind == Step::Kind::Wait) runnable = false;
    }
    return runnable && count <= 64;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const sequences::ReadResult read = sequences::ReadSequenceText(text, "fuzz.yaml", {{"ADDR", "2"}});
    if (!read.sequence) {
        FUZZ_CHECK(!read.error.message.empty());
        return 0;
    }
    std::size_t count = 0;
    bool runnable = true;
    for (const sequences::TestCase& testCase : read.sequence->tests)
        runnable = CheckSteps(testCase.steps, count) && runnable;
    if (!runnable || read.sequence->firstAsk || read.sequence->firstControl) return 0;

    serial::Sio sio{serial::FakeLineFactory()};
    if (sio.SioReset(0, 1024, 1024) != 0) return 0;
    auto& line = *static_cast<serial::FakeLine*>(sio.line(0));
    vbus::SimulatedCoinAcceptor acceptor(2, 1, 0);
    line.setFramePeer(
        [&](const std::vector<std::uint8_t>& frame) { return acceptor.reply(frame, line.nowMs()); });
    cctalk::Link link{sio, 0};
    sequences::RunHooks hooks;
    hooks.nowMs = [&] { return line.nowMs(); };
    hooks.sleepMs = [&](double ms) { line.advanceMs(ms); };
    // Teach may wait out its whole time; a few virtual minutes are enough for any run here.
    hooks.stop = [&] { return line.nowMs() > 600'000; };
    const sequences::RunResult run = sequences::RunSequence(*read.sequence, link, hooks);
    for (std::size_t c = 0; c < run.cases.size() && c < read.sequence->tests.size(); ++c)
        for (const sequences::StepResult& result : run.cases[c].steps) {
            if (result.label.find(" enter") == std::string::npos &&
                result.label.find(" change") == std::string::npos &&
                result.label.find(" clear") == std::string::npos)
                continue;
            for (const Step& step : read.sequence->tests[c].steps) {
                if (step.kind != Step::Kind::Pin || step.service.pin < 100000) continue;
                const std::string pin = std::to_string(step.service.pin);
                for (const std::string* said :
                     {&result.label, &result.message, &result.expected, &result.got})
                    FUZZ_CHECK(said->find(pin) == std::string::npos);
            }
        }
    return 0;
}
