// The sequence file reader on arbitrary text: it reads a sequence or names what is wrong, never
// crashes, and what it reads keeps within the limits (steps, repeat depth and counts, frame sizes).
#include "fuzz/FuzzCheck.h"
#include "sequences/SequenceReader.h"

namespace {

void CheckSteps(const std::vector<sequences::Step>& steps, int depth) {
    FUZZ_CHECK(!steps.empty());
    FUZZ_CHECK(depth <= sequences::kMaxRepeatDepth);
    for (const sequences::Step& step : steps) {
        FUZZ_CHECK(step.data.size() <= 255);
        FUZZ_CHECK(!step.expect.data || step.expect.data->size() <= 255);
        if (step.kind == sequences::Step::Kind::Repeat) {
            FUZZ_CHECK(step.times >= 1 && step.times <= sequences::kMaxRepeatTimes);
            CheckSteps(step.steps, depth + 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const sequences::ReadResult read = sequences::ReadSequenceText(text, "fuzz.yaml", {{"ADDR", "2"}});
    if (!read.sequence) {
        FUZZ_CHECK(!read.error.message.empty());
        FUZZ_CHECK(read.error.text().rfind("fuzz.yaml", 0) == 0);
        return 0;
    }
    const sequences::Sequence& sequence = *read.sequence;
    FUZZ_CHECK(!sequence.tests.empty());
    FUZZ_CHECK(sequence.stepCount <= sequences::kMaxSteps);
    for (const sequences::TestCase& testCase : sequence.tests) CheckSteps(testCase.steps, 0);
    return 0;
}
