// The bus monitor's frame tracker fed bytes and empty reads, against frames counted here by their
// length byte: every frame it closes is one this count closes too, judged OK exactly when its
// bytes add up to zero.
#include <string>

#include "fuzz/FuzzCheck.h"
#include "monitor/FrameTracker.h"
#include "state/SharedData.h"

namespace {

std::size_t Occurrences(const std::string& text, const std::string& word) {
    std::size_t count = 0;
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++count;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    SharedData state;
    FrameTracker tracker(state);
    MonitorText text(true);
    const int intervalMs = input.ConsumeIntegralInRange(1, 100);

    // The frame as counted here: its bytes so far, and its whole length once the length byte came.
    std::vector<std::uint8_t> frame;
    std::size_t good = 0, bad = 0, abandoned = 0;
    int idleReads = 0;
    while (input.remaining_bytes() > 0) {
        const bool shown = input.ConsumeBool();
        if (input.ConsumeProbability<float>() < 0.2f) {
            tracker.onNothingWaiting(intervalMs, text);
            if (!frame.empty() && ++idleReads > 60.0 / intervalMs) {
                frame.clear();
                idleReads = 0;
                ++abandoned;
            }
            FUZZ_CHECK(state.FrameState <= 5);
            continue;
        }
        const std::uint8_t b = input.ConsumeIntegral<std::uint8_t>();
        MonitorText batch(text.atLineStart());
        tracker.onByte(b, shown, batch);
        text.append(batch.text());
        idleReads = 0;
        frame.push_back(b);
        FUZZ_CHECK(state.FrameState <= 5);
        if (frame.size() >= 2 && frame.size() == frame[1] + 5u) {
            std::uint8_t sum = 0;
            for (auto x : frame) sum = static_cast<std::uint8_t>(sum + x);
            if (shown) {
                ++(sum == 0 ? good : bad);
                FUZZ_CHECK(batch.colour() == MonitorText::Colour::Black);
                FUZZ_CHECK(batch.text().find(sum == 0 ? "   > OK" : "   > NOT OK") != std::string::npos);
            }
            frame.clear();
            FUZZ_CHECK(state.FrameState == 0);
        } else {
            FUZZ_CHECK(state.FrameState != 0);
            // A byte that is not a frame's last adds only its number.
            if (shown) FUZZ_CHECK(batch.text() == " " + std::to_string(b));
        }
    }
    const std::string& all = text.text();
    FUZZ_CHECK(Occurrences(all, "   > OK") == good);
    FUZZ_CHECK(Occurrences(all, "   > NOT OK") == bad);
    FUZZ_CHECK(Occurrences(all, "???????") == abandoned);
    return 0;
}
