// Display frames built from a picture, without a window: golden data bytes per layout.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

#include "display/DisplayFrames.h"

namespace {

using display::Layout;
using Bytes = std::vector<std::uint8_t>;

// Turns element indexes into a picture. An index is 8 times its group plus its position in the
// group, so 63 is group 7, position 7. Naming an index twice still leaves it lit.
display::Picture Lit(std::initializer_list<int> elements) {
    display::Picture picture;
    for (int i : elements) picture.set(static_cast<std::size_t>(i));
    return picture;
}

// Both ends are included. The elements are added to the picture passed in, so what was lit there
// stays lit, and with first above last it comes back unchanged.
display::Picture Range(int first, int last, display::Picture picture = {}) {
    for (int i = first; i <= last; ++i) picture.set(static_cast<std::size_t>(i));
    return picture;
}

// Count covers the four leading bytes as well as the data, so it serves directly as the end
// offset: a Count of 20 gives 16 data bytes. It must be at least 4.
Bytes DataOf(const cctalk::TCcFrame& frame) {
    return Bytes(frame.Bytes.begin() + 4, frame.Bytes.begin() + frame.Count);
}

// Zeros of the layout's data length with the given (1-based data byte, value) pairs set.
Bytes Data(std::size_t length, std::initializer_list<std::pair<int, std::uint8_t>> set) {
    // Positions count from 1, so they must lie between 1 and length; a 0 would index far outside
    // the vector.
    Bytes data(length, 0);
    for (const auto& [position, value] : set) data[static_cast<std::size_t>(position - 1)] = value;
    return data;
}

// One row of a table test. The data is in sending order, and its size also gives the length the
// frame must announce. The name labels the failure, as all rows run inside one test.
struct FrameCase {
    const char* name;
    Layout layout;
    display::Picture picture;
    Bytes data;
};

TEST(DisplayFrames, DataBytesInSendingOrder) {
    // The bit depends on the group as well as the position. In layout A, elements 97 and 105 both
    // have position 1, yet 97 (group 12) gives 0x80 in data byte 3 and 105 (group 13) gives 0x01
    // in data byte 14.
    const FrameCase cases[] = {
        {"D: lamp group 3, position 0", Layout::D, Lit({64}), Data(10, {{1, 0x01}})},
        {"D: digit 1 and lamp group 4; group 10 is not sent", Layout::D, Lit({0, 72, 127}),
         Data(10, {{2, 0x01}, {10, 0x01}})},
        {"A: digit 1 top bar", Layout::A, Lit({0}), Data(16, {{5, 0x80}})},
        {"A: lamp group 1, position 0", Layout::A, Lit({48}), Data(16, {{12, 0x02}})},
        {"A: byte 11, position 0", Layout::A, Lit({88}), Data(16, {{1, 0x40}})},
        {"A: byte 12 and byte 13, position 1", Layout::A, Lit({97, 105}), Data(16, {{3, 0x80}, {14, 0x01}})},
        {"A: digit 6 decimal point and byte 10, position 7", Layout::A, Lit({47, 87}),
         Data(16, {{15, 0x01}, {4, 0x40}})},
        {"B: low bit first, bytes in index order", Layout::B, Lit({0, 7, 127}),
         Data(16, {{1, 0x81}, {16, 0x80}})},
        {"C: digits high bit first, lamps low bit first, interleaved", Layout::C, Lit({1, 57, 64, 127}),
         Data(16, {{1, 0x40}, {15, 0x02}, {2, 0x01}, {16, 0x80}})},
        {"C-rotated: lamp groups 1 and 2 only, whatever the digits show", Layout::CRotated,
         Range(0, 47, Lit({48, 63, 64, 127})), Data(2, {{1, 0x01}, {2, 0x80}})},
    };
    for (const FrameCase& c : cases) {
        const auto frame =
            display::BuildDisplayFrame(display::BuildDisplayBytes(c.picture, c.layout), c.layout, 100);
        // The length byte counts the data alone, while Count adds the four bytes before it: for
        // layout D that is 10 and 14.
        EXPECT_EQ(frame.Bytes[1], c.data.size()) << c.name;
        EXPECT_EQ(frame.Count, 4 + c.data.size()) << c.name;
        EXPECT_EQ(DataOf(frame), c.data) << c.name;
    }
}

// Group g of the picture lights the positions of the bits of g + 1, so every display byte has a
// value of its own and each data byte shows both its place in the sending order and its bit rule.
TEST(DisplayFrames, EveryByteInItsPlaceWithItsBitRule) {
    // Five positions are enough because g + 1 goes up to 16, which needs bit 4. Group 2 has the
    // value 3 and lights elements 16 and 17: layout B sends that as 3 in data byte 3, layout A as
    // 0xC0 in data byte 9.
    display::Picture picture;
    for (int g = 0; g < display::kGroupCount; ++g)
        for (int s = 0; s < 5; ++s)
            if ((g + 1) & (1 << s)) picture.set(static_cast<std::size_t>(8 * g + s));
    const FrameCase cases[] = {
        {"A", Layout::A, picture,
         {0x30, 0x05, 0x70, 0x07, 0x80, 0x04, 0x40, 0x06, 0xC0, 0x20, 0x20, 0x0B, 0xA0, 0x0D, 0x60, 0x0F}},
        {"B", Layout::B, picture, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"C", Layout::C, picture,
         {0x80, 9, 0x40, 10, 0xC0, 11, 0x20, 12, 0xA0, 13, 0x60, 14, 7, 15, 8, 16}},
        {"C-rotated", Layout::CRotated, picture, {7, 8}},
        {"D", Layout::D, picture, {9, 1, 2, 3, 4, 5, 6, 7, 8, 10}},
    };
    for (const FrameCase& c : cases) {
        const auto frame =
            display::BuildDisplayFrame(display::BuildDisplayBytes(c.picture, c.layout), c.layout, 100);
        EXPECT_EQ(DataOf(frame), c.data) << c.name;
    }
}

// Every element a layout sends lands on a bit of its own, so no two elements can be confused and
// none is lost; the elements of bytes the layout leaves out change nothing.
TEST(DisplayFrames, EachSentElementHasABitOfItsOwn) {
    const std::pair<Layout, std::size_t> layouts[] = {
        {Layout::A, 16}, {Layout::B, 16}, {Layout::C, 16}, {Layout::CRotated, 2}, {Layout::D, 10}};
    for (const auto& [layout, length] : layouts) {
        // Starts empty for each layout, since different layouts reuse the same places. It holds
        // pairs of data byte index and bit number.
        std::set<std::pair<std::size_t, int>> seen;
        for (int i = 0; i < display::kElementCount; ++i) {
            const Bytes data =
                DataOf(display::BuildDisplayFrame(display::BuildDisplayBytes(Lit({i}), layout), layout, 2));
            ASSERT_EQ(data.size(), length);
            int bits = 0;
            for (std::size_t k = 0; k < data.size(); ++k)
                for (int b = 0; b < 8; ++b)
                    if (data[k] & (1 << b)) {
                        ++bits;
                        // The insert fails if an earlier element already took this bit, which is
                        // how two elements sharing a place are caught.
                        EXPECT_TRUE(seen.insert({k, b}).second) << "element " << i;
                    }
            // Zero is allowed here, as elements in groups the layout leaves out set no bit.
            EXPECT_LE(bits, 1) << "element " << i;
        }
        // Closes the gap left by allowing zero bits: every bit of the data must have been claimed
        // by some element. For C-rotated that is 16 bits, for D 80.
        EXPECT_EQ(seen.size(), 8 * length);
    }
}

// Checks the four bytes before the data: the address passed in, the data length, 1 and 233. The
// log text is each of the Count bytes in decimal, with a space after the last one too.
TEST(DisplayFrames, HeaderAndLogOfADarkPicture) {
    const auto frame = display::BuildDisplayFrame(display::BuildDisplayBytes({}, Layout::B), Layout::B, 100);
    const Bytes expected = {100, 16, 1, 233, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(frame.Count, 20);
    EXPECT_EQ(Bytes(frame.Bytes.begin(), frame.Bytes.begin() + 20), expected);
    EXPECT_EQ(display::FrameLogText(frame), "100 16 1 233 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ");

    // Elements 48 and 55 are positions 0 and 7 of group 6, low bit first, so the byte is 1 + 128 =
    // 129. Group 7 is dark and gives the 0.
    const auto rotated = display::BuildDisplayFrame(
        display::BuildDisplayBytes(Lit({48, 55}), Layout::CRotated), Layout::CRotated, 44);
    EXPECT_EQ(display::FrameLogText(rotated), "44 2 1 233 129 0 ");
}

// All sixteen bytes are built even when the layout sends fewer, with the layout's bit rules.
TEST(DisplayFrames, DisplayBytesHoldEveryGroup) {
    // The array is indexed by group, not by sending order: element 40 is group 5, so it shows at
    // index 5. Elements 96 and 104 both have position 0 but give 0x40 and 0x02, as their groups
    // follow different bit rules.
    const auto bytes = display::BuildDisplayBytes(Lit({0, 40, 48, 96, 104, 127}), Layout::A);
    const display::DisplayBytesArray expected = {0x80, 0, 0, 0, 0,    0x80, 0x02, 0,
                                                 0,    0, 0, 0, 0x40, 0x02, 0,    0x40};
    EXPECT_EQ(bytes, expected);
    // Groups 0 and 15 are not among the two that C-rotated sends, yet both are filled in. Position
    // 0 of a digit and position 7 of a lamp group both end up as 0x80, because digits run high bit
    // first and lamps low bit first.
    const auto rotated = display::BuildDisplayBytes(Lit({0, 127}), Layout::CRotated);
    EXPECT_EQ(rotated[0], 0x80);
    EXPECT_EQ(rotated[15], 0x80);
}

TEST(DisplayFrames, LayoutOfEachRow) {
    struct RowCase {
        int row;
        bool rotated;
        std::optional<Layout> layout;
    };
    // The rotated flag matters in row 4, where it picks between C and C-rotated; rows 3 and 5 keep
    // B and D with it set. Rows without a layout, including -1, give an empty optional.
    const RowCase cases[] = {
        {-1, false, std::nullopt}, {0, false, std::nullopt},    {1, true, std::nullopt},
        {2, false, Layout::A},     {2, true, Layout::A},        {3, true, Layout::B},
        {4, false, Layout::C},     {4, true, Layout::CRotated}, {5, true, Layout::D},
        {6, false, std::nullopt},
    };
    for (const RowCase& c : cases)
        EXPECT_EQ(display::LayoutOfRow(c.row, c.rotated), c.layout) << c.row << " " << c.rotated;
}

}  // namespace
