/*
 * Puts bytes into a fake serial line and checks when they come out again. Echoes, scheduled bytes
 * and a frame peer's answers all end up as input, and each byte becomes readable once the virtual
 * clock reaches its time. The tests move that clock with waitForByte or advanceMs and then read,
 * so exact times can be compared.
 */
#include <gtest/gtest.h>

#include "serial/FakeLine.h"

namespace serial {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes what has arrived by now and stops at the first negative result; bytes due later stay in
// the line.
Bytes readAll(FakeLine& line) {
    Bytes got;
    for (int b = line.readByte(); b >= 0; b = line.readByte()) got.push_back(static_cast<std::uint8_t>(b));
    return got;
}

TEST(FakeLine, EchoesWhatIsWrittenAndRecordsIt) {
    FakeLine line;
    ASSERT_TRUE(line.open());
    const Bytes frame{2, 0, 1, 254, 255};
    EXPECT_EQ(line.write(frame.data(), 5, false), 5);
    EXPECT_EQ(line.sent(), frame);
    EXPECT_EQ(readAll(line), frame);

    line.setEcho(false);
    line.write(frame.data(), 1, false);
    EXPECT_EQ(line.readByte(), -1);
}

TEST(FakeLine, CorruptsTheChosenEchoByteOnly) {
    FakeLine line;
    line.open();
    // The position counts from 0, so this hits the middle byte of the three.
    line.corruptEchoAt(1);
    const Bytes frame{2, 0, 1};
    line.write(frame.data(), 3, false);
    const Bytes echo = readAll(line);
    ASSERT_EQ(echo.size(), 3u);
    EXPECT_EQ(echo[0], 2);
    EXPECT_NE(echo[1], 0);
    EXPECT_EQ(echo[2], 1);
}

TEST(FakeLine, ScheduledBytesArriveOnTheVirtualClock) {
    FakeLine line;
    line.open();
    line.deliver({7, 8}, 5.0, 3.0);  // at 5 ms and 8 ms
    EXPECT_EQ(line.readByte(), -1);

    line.waitForByte(100);  // wakes at the first byte, not after 100 ms
    EXPECT_DOUBLE_EQ(line.nowMs(), 5.0);
    EXPECT_EQ(line.readByte(), 7);
    EXPECT_EQ(line.readByte(), -1);

    line.waitForByte(2);  // nothing due within 2 ms: the whole wait passes
    EXPECT_DOUBLE_EQ(line.nowMs(), 7.0);
    line.waitForByte(100);
    EXPECT_DOUBLE_EQ(line.nowMs(), 8.0);
    line.waitForByte(100);  // a byte is already waiting: no time passes
    EXPECT_DOUBLE_EQ(line.nowMs(), 8.0);
    EXPECT_EQ(line.readByte(), 8);
    // Counts calls, including the one that returned at once.
    EXPECT_EQ(line.waitCount(), 4);
}

TEST(FakeLine, ClearInputDropsArrivedBytesButNotThoseStillOnTheirWay) {
    FakeLine line;
    line.open();
    line.deliver({1, 2});
    line.deliver({9}, 4.0);
    line.clearInput();
    // The byte due at 4 ms counts as pending although it cannot be read yet.
    EXPECT_EQ(line.pendingRx(), 1u);
    line.advanceMs(4.0);
    EXPECT_EQ(readAll(line), Bytes{9});
}

TEST(FakeLine, ClosedLineReadsNothingAndRefusesWrites) {
    FakeLine line;
    line.setOpenable(false);
    EXPECT_FALSE(line.open());
    const std::uint8_t b = 1;
    EXPECT_EQ(line.write(&b, 1, false), -1);
    EXPECT_TRUE(line.sent().empty());
    line.waitForByte(10);  // still takes its time
    EXPECT_DOUBLE_EQ(line.nowMs(), 10.0);
}

TEST(FakeLine, FramePeerAnswersEachWholeFrameAfterItsDelay) {
    FakeLine line;
    line.open();
    // Without the echo, the input holds nothing but the peer's answers.
    line.setEcho(false);
    std::vector<Bytes> frames;
    line.setFramePeer(
        [&](const Bytes& frame) {
            frames.push_back(frame);
            // The last byte brings the sum to 0 modulo 256: for address 2 it is 0 - 1 - 2, which
            // is 253.
            return Bytes{1, 0, frame[0], 0, static_cast<std::uint8_t>(0 - 1 - frame[0])};
        },
        3.0);
    const Bytes poll{2, 0, 1, 254, 255};
    // The length byte alone sets the frame's end: 2 data bytes plus 5 make 7.
    const Bytes withData{3, 2, 1, 231, 0xFF, 0x0F, 0};
    line.write(poll.data(), 5, false);
    line.write(withData.data(), 7, false);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], poll);
    EXPECT_EQ(frames[1], withData);

    EXPECT_EQ(line.readByte(), -1);
    line.waitForByte(10);
    EXPECT_DOUBLE_EQ(line.nowMs(), 3.0);
    // Both frames were written at 0 ms, so both answers are due at 3 ms and are read together.
    EXPECT_EQ(readAll(line), (Bytes{1, 0, 2, 0, 253, 1, 0, 3, 0, 252}));
}

TEST(FakeLine, FramePeerStartsAfreshAfterAPause) {
    // A frame whose length byte promises more than was sent must not swallow the next one.
    FakeLine line;
    line.open();
    int answered = 0;
    line.setFramePeer([&](const Bytes&) {
        ++answered;
        return Bytes{};
    });
    // The length byte 3 announces 3 + 5 = 8 bytes, but only 5 are sent.
    const Bytes lying{2, 3, 1, 254, 252};
    const Bytes poll{2, 0, 1, 254, 255};
    line.write(lying.data(), 5, false);
    line.advanceMs(500);
    line.write(poll.data(), 5, false);
    EXPECT_EQ(answered, 1);
}

}  // namespace
}  // namespace serial
