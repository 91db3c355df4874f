// The traffic decoder fed random bytes at random times, with the clock looked at in between as a
// live run does: every byte heard lands in exactly one record, in the order it came; a whole frame's
// length byte matches its bytes; a reply points back at an earlier request; and the same bytes fed
// without the extra clock reads decode to the same lines.
#include <vector>

#include "capture/TrafficDecoder.h"
#include "capture/TrafficFormat.h"
#include "fuzz/FuzzCheck.h"

using cctalk::DecodedFrame;
using cctalk::FrameKind;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    cctalk::TrafficDecoder live, offline;
    std::vector<DecodedFrame> a, b;
    std::vector<std::uint8_t> heard;
    double t = 0;
    while (input.remaining_bytes() > 0) {
        // Gaps from a byte's time on a fast line to well past the reply window.
        const double gap = input.ConsumeIntegralInRange<int>(0, 2000) * (input.ConsumeBool() ? 1.0 : 0.05);
        if (input.ConsumeBool()) live.advance(t + gap / 2, a);
        t += gap;
        const std::vector<std::uint8_t> chunk = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(1, 8));
        if (chunk.empty()) break;
        live.feed(t, chunk.data(), chunk.size(), a);
        offline.feed(t, chunk.data(), chunk.size(), b);
        heard.insert(heard.end(), chunk.begin(), chunk.end());
    }
    live.finish(t + 3000, a);
    offline.finish(t + 3000, b);

    std::vector<std::uint8_t> seen;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const DecodedFrame& f = a[i];
        FUZZ_CHECK(f.index == i);
        FUZZ_CHECK(f.endMs >= f.timeMs);
        if (f.kind == FrameKind::Request || f.kind == FrameKind::Reply) {
            FUZZ_CHECK(f.bytes.size() >= 5);
            FUZZ_CHECK(f.bytes.size() == f.bytes[1] + 5u);
            FUZZ_CHECK(f.data.size() == f.bytes[1]);
            FUZZ_CHECK(f.checksum != cctalk::ChecksumVerdict::None);
        }
        if (f.requestIndex) {
            FUZZ_CHECK(*f.requestIndex < f.index);
            FUZZ_CHECK(a[*f.requestIndex].kind == FrameKind::Request);
        }
        if (f.latencyMs) FUZZ_CHECK(*f.latencyMs >= 0);
        if (f.kind != FrameKind::Unanswered) seen.insert(seen.end(), f.bytes.begin(), f.bytes.end());
        (void)cctalk::FormatText(f);
    }
    FUZZ_CHECK(seen == heard);
    FUZZ_CHECK(a.size() == b.size());
    for (std::size_t i = 0; i < a.size(); ++i) FUZZ_CHECK(cctalk::FormatText(a[i]) == cctalk::FormatText(b[i]));
    return 0;
}
