// The display frame builder: any picture in any layout packs each group's lit elements into one
// byte bit for bit, and the frame carries the layout's bytes in its order and describes its length.
#include <set>
#include <sstream>

#include "display/DisplayFrames.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const int row = input.ConsumeIntegralInRange(-1, 6);
    const bool rotated = input.ConsumeBool();
    const std::uint8_t address = input.ConsumeIntegral<std::uint8_t>();
    display::Picture picture;
    for (int i = 0; i < display::kElementCount; ++i) picture[i] = input.ConsumeBool();

    const auto layout = display::LayoutOfRow(row, rotated);
    FUZZ_CHECK(layout.has_value() == (row >= 2 && row <= 5));
    if (!layout) return 0;

    const display::DisplayBytesArray bytes = display::BuildDisplayBytes(picture, *layout);
    for (int g = 0; g < display::kGroupCount; ++g) {
        // Each position of a group has a bit of its own, and the byte holds exactly the lit ones.
        std::uint8_t expected = 0, seen = 0;
        for (int s = 0; s < 8; ++s) {
            const std::uint8_t bit = display::BitOf(*layout, g, s);
            FUZZ_CHECK(bit != 0 && (bit & (bit - 1)) == 0 && (seen & bit) == 0);
            seen |= bit;
            if (picture[static_cast<std::size_t>(g * 8 + s)]) expected |= bit;
        }
        FUZZ_CHECK(bytes[static_cast<std::size_t>(g)] == expected);
    }

    const auto order = display::SendingOrder(*layout);
    std::set<std::uint8_t> distinct(order.begin(), order.end());
    FUZZ_CHECK(distinct.size() == order.size() && !order.empty() &&
               *distinct.rbegin() < display::kGroupCount);

    const cctalk::TCcFrame frame = display::BuildDisplayFrame(bytes, *layout, address);
    FUZZ_CHECK(frame.Count == 4 + order.size());
    FUZZ_CHECK(frame.Bytes[0] == address && frame.Bytes[1] == order.size());
    FUZZ_CHECK(frame.Bytes[2] == cctalk::kHostAddress && frame.Bytes[3] == display::kDisplayHeader);
    for (std::size_t i = 0; i < order.size(); ++i) FUZZ_CHECK(frame.Bytes[4 + i] == bytes[order[i]]);

    // The log line: every byte before the checksum, each as a number and a blank.
    std::istringstream log(display::FrameLogText(frame));
    std::size_t count = 0;
    for (unsigned value = 0; log >> value; ++count) FUZZ_CHECK(value == frame.Bytes[count]);
    FUZZ_CHECK(count == frame.Count);
    return 0;
}
