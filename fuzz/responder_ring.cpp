// The responder's ring fed bytes and empty reads: it answers exactly the simple polls to its own
// address that the byte stream holds (every position is tried as a frame's start), and its
// positions never leave the ring or let an unread byte be overwritten.
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "slave/ResponderRing.h"
#include "state/SharedData.h"

namespace {

// Simple polls to own in the stream, counted by the position where each starts.
int PollsIn(const std::vector<std::uint8_t>& stream, std::uint8_t own) {
    int polls = 0;
    for (std::size_t p = 0; p + 1 < stream.size(); ++p) {
        const std::size_t length = stream[p + 1];
        if (stream[p] != own || length > ResponderRing::kMaxDataLength || p + length + 4 >= stream.size())
            continue;
        if (stream[p + 3] != 254) continue;
        std::uint8_t sum = 0;
        for (std::size_t d = 0; d <= length + 4; ++d) sum = static_cast<std::uint8_t>(sum + stream[p + d]);
        if (sum == 0) ++polls;
    }
    return polls;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    SharedData state;
    const std::uint8_t own = input.ConsumeIntegral<std::uint8_t>();
    int answered = 0;
    ResponderRing ring(
        state, [own] { return static_cast<std::int32_t>(own); }, [&answered] { ++answered; });
    if (input.ConsumeBool()) ring.reset();  // or the shared state as it is before any start

    std::vector<std::uint8_t> stream;
    while (input.remaining_bytes() > 0) {
        if (input.ConsumeProbability<float>() < 0.1f) {
            ring.pass(-1);
        } else {
            const std::uint8_t b = input.ConsumeIntegral<std::uint8_t>();
            stream.push_back(b);
            ring.pass(b);
        }
        FUZZ_CHECK(state.RxWritePos >= 1 && state.RxWritePos <= ResponderRing::kSlots);
        FUZZ_CHECK(state.RxReadPos >= 1 && state.RxReadPos <= ResponderRing::kSlots);
        FUZZ_CHECK(state.RxReadEnd >= state.RxReadPos);
        FUZZ_CHECK(state.RxReadEnd - state.RxReadPos < ResponderRing::kSlots);
    }
    // The ring waits for the whole of a frame it has started on, so polls behind a frame still open
    // when the input ends are found only once it closes: bytes that start no frame close them all.
    for (int i = 0; i < ResponderRing::kMaxDataLength + 5; ++i) {
        const auto pad = static_cast<std::uint8_t>(own ^ 0x80);
        stream.push_back(pad);
        ring.pass(pad);
    }
    FUZZ_CHECK(answered == PollsIn(stream, own));
    return 0;
}
