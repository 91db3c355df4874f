#include <gtest/gtest.h>

#include <vector>

#include "cctalk/Commands.h"
#include "serial/FakeLine.h"

namespace cctalk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A reply frame to the console from `source`: 1, N, source, header, data, checksum.
Bytes Reply(std::uint8_t source, std::uint8_t header, const Bytes& data = {}) {
    Bytes frame(4 + data.size());
    frame[0] = 1;
    frame[1] = static_cast<std::uint8_t>(data.size());
    frame[2] = source;
    frame[3] = header;
    std::copy(data.begin(), data.end(), frame.begin() + 4);
    frame.push_back(Checksum(frame.data(), frame.size()));
    return frame;
}

Bytes Corrupted(Bytes frame) {
    frame.back() ^= 1;
    return frame;
}

class Decoding : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sio.SioReset(port, 1024, 1024), 0); }
    serial::FakeLine& fake() { return *static_cast<serial::FakeLine*>(sio.line(port)); }
    // The device's answer to the next request; no call leaves the device silent.
    void Answer(const Bytes& reply) { fake().deliver(reply, 2); }

    serial::Sio sio{serial::FakeLineFactory()};
    std::uint8_t port = 0;
    Link link{sio, port};
};

TEST_F(Decoding, TestCommandCopiesTheReplyWhateverItsSource) {
    TestBuffer buffer{};
    Answer(Reply(9, 0, {10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(CmdTest(link, 2, 0x1234, 7, buffer), lsAck | lsBadAddress);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 8), (Bytes{6, 10, 20, 30, 40, 50, 60, 0}));
}

TEST_F(Decoding, ReadDataBlockFillsOnlyTheRequestedBytes) {
    std::uint8_t buffer[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    Answer(Reply(2, 0, {9, 8, 7, 6}));
    EXPECT_EQ(CmdReadDataBlock(link, 2, 0x0102, 4, buffer), lsAck);
    EXPECT_EQ(Bytes(buffer, buffer + 6), (Bytes{9, 8, 7, 6, 0xEE, 0xEE}));
}

TEST_F(Decoding, TextRule) {
    std::string text;
    CmdRequestManufacturerId(link, 2, text);  // silent
    EXPECT_EQ(text, "Error");

    Answer(Reply(2, 5));
    CmdRequestManufacturerId(link, 2, text);
    EXPECT_EQ(text, "");

    Answer(Reply(2, 0, {'W', 'B', 0, 0xE9}));  // taken byte for byte, a zero and an 8-bit byte included
    CmdRequestProductCode(link, 2, text);
    EXPECT_EQ(text, std::string("WB\0\xE9", 4));

    Answer(Corrupted(Reply(2, 0, {'X'})));
    CmdBuildCode(link, 2, text);
    EXPECT_EQ(text, "Error");
}

TEST_F(Decoding, CoinIdTakesTheDataWhateverTheStatus) {
    std::string text = "old";
    Answer(Corrupted(Reply(2, 0, {'E', 'U', '2', '0'})));
    EXPECT_EQ(CmdRequestCoinId(link, 2, 1, text), lsChecksum | lsAck);
    EXPECT_EQ(text, "EU20");
}

TEST_F(Decoding, LittleEndianNumbersOfAnyLength) {
    Answer(Reply(2, 0, {1, 2, 3}));
    EXPECT_EQ(CmdRequestSerialNumber(link, 2), 1u + 2u * 256 + 3u * 65536);
    Answer(Reply(2, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));  // bytes past the eighth add nothing
    EXPECT_EQ(CmdAddressMode(link, 2), 0x0807060504030201u);
    EXPECT_EQ(CmdRequestSerialNumber(link, 2), 0u);  // silent
}

TEST_F(Decoding, AcknowledgedNumbers) {
    Answer(Reply(3, 0, {0x10, 0x27, 0x00}));
    EXPECT_EQ(CmdDispenseCount(link, 3), 10000u);
    Answer(Reply(3, 5, {0x10, 0x27, 0x00}));
    EXPECT_EQ(CmdDispenseCount(link, 3), 0u);

    Answer(Reply(2, 0, {1, 4, 2}));
    EXPECT_EQ(CmdKomunikacijaVer(link, 2), 1u * 65536 + 4u * 256 + 2);
    Answer(Corrupted(Reply(2, 0, {1, 4, 2})));
    EXPECT_EQ(CmdKomunikacijaVer(link, 2), 0u);

    Answer(Reply(3, 0, {17}));
    EXPECT_EQ(CmdPayoutStatus(link, 3), 17);
    Answer(Reply(3, 6, {17}));  // busy
    EXPECT_EQ(CmdStopHopper(link, 3), 0);

    Answer(Reply(2, 5, {4}));  // the database version does not look at the header
    EXPECT_EQ(CmdRequestDatabaseVersion(link, 2), 4);
    EXPECT_EQ(CmdRequestDatabaseVersion(link, 2), 0);
}

TEST_F(Decoding, AcknowledgedTestIgnoresTheSourceButNotTheHeader) {
    Answer(Reply(2, 0));
    EXPECT_TRUE(CmdAddressChange(link, 2, 5));
    Answer(Reply(7, 0));
    EXPECT_TRUE(CmdReset(link, 2));
    Answer(Reply(2, 5));
    EXPECT_FALSE(CmdAddressChange(link, 2, 5));
    EXPECT_FALSE(CmdPinCode(link, 2, 1234));  // silent
}

TEST_F(Decoding, AddressRandomOnlyNeedsAnAnswer) {
    Answer(Reply(2, 0));
    EXPECT_TRUE(CmdAddressRandom(link, 2));
    Answer(Reply(2, 5));
    EXPECT_TRUE(CmdAddressRandom(link, 2));
    EXPECT_FALSE(CmdAddressRandom(link, 2));
}

TEST_F(Decoding, ReplyData) {
    Answer(Reply(2, 0, {0xAB, 0xCD}));
    TReplyData data = CmdReadInputLines(link, 2);
    EXPECT_EQ(data[0], 2);
    EXPECT_EQ(data[1], 0xAB);
    EXPECT_EQ(data[2], 0xCD);
    EXPECT_TRUE(std::all_of(data.begin() + 3, data.end(), [](std::uint8_t b) { return b == 0; }));

    Bytes many(130);
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<std::uint8_t>(i + 1);
    Answer(Reply(2, 0, many));
    data = CmdReadOptoStates(link, 2);
    EXPECT_EQ(data[0], 130);  // the true length, with only the first 128 bytes kept
    EXPECT_EQ(Bytes(data.begin() + 1, data.end()), Bytes(many.begin(), many.begin() + 128));

    const TReplyData empty{};
    EXPECT_EQ(CmdKeypadControl(link, 2), empty);  // silent
    Answer(Corrupted(Reply(2, 0, {0x11, 0x22})));
    EXPECT_EQ(CmdKeypadControl(link, 2), empty);
}

TEST_F(Decoding, FailedAcknowledgedRoutinesZeroTheirOuts) {
    std::uint8_t a = 9, b = 9, c = 9, d = 9;
    EXPECT_FALSE(CmdHopperStatus(link, 3, a, b, c, d));  // timeout
    EXPECT_EQ((Bytes{a, b, c, d}), (Bytes{0, 0, 0, 0}));

    Answer(Reply(3, 0, {1, 2, 3, 4}));
    EXPECT_TRUE(CmdHopperStatus(link, 3, a, b, c, d));
    EXPECT_EQ((Bytes{a, b, c, d}), (Bytes{1, 2, 3, 4}));

    Answer(Reply(2, 5, {1, 2, 3, 4, 5}));
    EXPECT_EQ(CmdDataStorageAvailability(link, 2, a, b, c, d), 0);
    EXPECT_EQ((Bytes{a, b, c, d}), (Bytes{0, 0, 0, 0}));
    Answer(Reply(2, 0, {1, 2, 3, 4, 5}));
    EXPECT_EQ(CmdDataStorageAvailability(link, 2, a, b, c, d), 1);
    EXPECT_EQ((Bytes{a, b, c, d}), (Bytes{2, 3, 4, 5}));
}

TEST_F(Decoding, CounterReadAcceptsHeader0Or32AndOtherwiseKeepsTheCounters) {
    const Bytes four{1, 0, 0, 0, 0x10, 0x27, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    Counters counters{5, 5, 5, 5};
    Answer(Reply(2, 5, four));
    EXPECT_EQ(CmdReadElMehCounter(link, 2, counters), lsNack);
    EXPECT_EQ(counters, (Counters{5, 5, 5, 5}));

    Answer(Reply(2, 0, four));
    EXPECT_EQ(CmdReadElMehCounter(link, 2, counters), lsAck);
    EXPECT_EQ(counters, (Counters{1, 10000, 0, 0xFFFFFFFFu}));

    counters = {};
    Answer(Reply(2, 32, four));
    EXPECT_EQ(CmdReadElMehCounter(link, 2, counters), 0);  // no header bit for 32
    EXPECT_EQ(counters, (Counters{1, 10000, 0, 0xFFFFFFFFu}));
}

TEST_F(Decoding, StatusRoutinesFillTheirOuts) {
    std::uint8_t a = 0, b = 0;
    Answer(Reply(2, 0, {3, 200}));
    EXPECT_EQ(CmdRequestPollingPriority(link, 2, a, b), lsAck);
    EXPECT_EQ((Bytes{a, b}), (Bytes{3, 200}));
    Answer(Reply(2, 0, {0xFF, 0x7F}));
    EXPECT_EQ(CmdRequestInhibitStatus(link, 2, a, b), lsAck);
    EXPECT_EQ((Bytes{a, b}), (Bytes{0xFF, 0x7F}));

    EventBuffer events{};
    const Bytes credit{7, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    Answer(Reply(2, 0, credit));
    EXPECT_EQ(CmdReadBufferedCredit(link, 2, events, 'C'), lsAck);
    EXPECT_EQ(Bytes(events.begin(), events.end()), credit);

    ButtonId button{};
    Answer(Reply(2, 0, {1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Cmd1WireDallasButton(link, 2, button), lsAck);
    EXPECT_EQ(button, (ButtonId{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(Decoding, AddressPollAnswers) {
    AnswerBuffer answer;
    answer.fill(0xEE);
    fake().deliver({3}, 12);
    fake().deliver({7}, 28);
    CmdAdressPoll(link, answer);
    EXPECT_EQ(answer[0], 3);
    EXPECT_EQ(answer[1], 7);
    EXPECT_TRUE(std::all_of(answer.begin() + 2, answer.end(), [](std::uint8_t b) { return b == 0; }));

    answer.fill(0xEE);
    fake().setEcho(false);
    CmdAdressClash(link, 3, answer);
    EXPECT_TRUE(std::all_of(answer.begin(), answer.end(), [](std::uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace cctalk
