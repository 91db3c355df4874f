// A capture played back as the devices that made it: recorded answers in order, recorded delays,
// silence for what the capture never saw, and captures that cannot be played.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/capture/CaptureTestSupport.h"
#include "vbus/Bus.h"
#include "vbus/LineEngine.h"
#include "vbus/Replay.h"
#include "vbus/VbusProcess.h"

namespace {

using namespace capturetest;

const vbus::Bytes kPoll2 = {2, 0, 1, 254, 255};
const vbus::Bytes kAck = {1, 0, 2, 0, 253};
const vbus::Bytes kNak = {1, 0, 2, 5, 248};
const vbus::Bytes kCategory2 = {2, 0, 1, 245, 8};
const vbus::Bytes kOk = {1, 2, 2, 0, 'O', 'K', 0x61};
const vbus::Bytes kAddressPoll = {0, 0, 1, 253, 2};

// Poll 2 answered ACK after 4.375 ms, then NAK after 6 ms; a text reply; an address poll answered
// by 2 and 3; a poll to 5 nobody answered.
const std::vector<Chunk> kRecorded = {
    {0.125, kPoll2}, {4.5, kAck},         {100, kPoll2}, {106, kNak}, {200, kCategory2},
    {211.5, kOk},    {300, kAddressPoll}, {320, {2}},    {340, {3}},  {2000, {5, 0, 1, 254, 252}},
};

vbus::ReplayTable Table(const std::vector<Chunk>& chunks, double endMs = 5000) {
    std::ifstream in(WriteCapture("replay", chunks, endMs), std::ios::binary);
    std::string error;
    auto table = vbus::ReplayTable::FromCapture(in, error);
    EXPECT_TRUE(table) << error;
    return table ? std::move(*table) : vbus::ReplayTable{};
}

std::vector<std::pair<double, vbus::Bytes>> Answers(vbus::ReplayTable& table, const vbus::Bytes& request) {
    std::vector<std::pair<double, vbus::Bytes>> out;
    for (const auto& e : table.answer(request)) out.emplace_back(e.delayMs, e.bytes);
    return out;
}

TEST(Replay, AnswersEachRequestAsTheCaptureDidInOrderThenTheLastAgain) {
    vbus::ReplayTable table = Table(kRecorded);
    using Seen = std::vector<std::pair<double, vbus::Bytes>>;
    EXPECT_EQ(Answers(table, kPoll2), (Seen{{4.375, kAck}}));
    EXPECT_EQ(Answers(table, kPoll2), (Seen{{6, kNak}}));
    EXPECT_EQ(Answers(table, kPoll2), (Seen{{6, kNak}}));
    EXPECT_EQ(Answers(table, kCategory2), (Seen{{11.5, kOk}}));
    EXPECT_EQ(Answers(table, kAddressPoll), (Seen{{20, {2}}, {40, {3}}}));
    // Recorded silence, and a request the capture never saw.
    EXPECT_EQ(Answers(table, vbus::Bytes{5, 0, 1, 254, 252}), Seen{});
    EXPECT_EQ(Answers(table, vbus::Bytes{9, 0, 1, 254, 248}), Seen{});
    EXPECT_EQ(table.unknown(), 1u);
    EXPECT_EQ(table.summary(),
              "replay: 6 requests played from the capture, 1 unknown requests left unanswered");

    vbus::ReplayTable looping = Table(kRecorded);
    looping.setLoop(true);
    for (const auto& expected : {kAck, kNak, kAck})
        EXPECT_EQ(Answers(looping, kPoll2).at(0).second, expected);
}

// On the line the reply starts the recorded delay after the request ended, within one byte time.
TEST(Replay, TheLineKeepsTheRecordedDelay) {
    vbus::ReplayTable table = Table(kRecorded);
    vbus::Bus bus;
    bus.setResponder([&table](std::span<const std::uint8_t> frame, double) { return table.answer(frame); });
    vbus::LineEngine line(bus, vbus::LineSettings{});
    line.hostBytes(kCategory2, 0);
    std::vector<double> times;
    const vbus::Bytes heard = line.takeDue(1000, times);
    vbus::Bytes expected = kCategory2;
    expected.insert(expected.end(), kOk.begin(), kOk.end());
    ASSERT_EQ(heard, expected);
    const double requestEnd = times[kCategory2.size() - 1];
    const double replyStart = times[kCategory2.size()] - line.byteMs();
    EXPECT_NEAR(replyStart - requestEnd, 11.5, line.byteMs());
}

TEST(Replay, CapturesThatCannotBePlayedAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    };
    const std::string requestsOnly = Slurp(WriteCapture("requests", {{0, kPoll2}, {100, kCategory2}}, 3000));
    const std::string whole = Slurp(WriteCapture("whole", kRecorded, 5000));
    const Case cases[] = {
        {"no replies", requestsOnly, "the capture holds no replies"},
        {"truncated", whole.substr(0, whole.size() - 3), "truncated"},
        {"not a capture", "hello", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.bytes);
        std::string error;
        EXPECT_FALSE(vbus::ReplayTable::FromCapture(in, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace

namespace {

// The real cctalk-vbus replaying a capture to the real cctalk: the recorded answers in order,
// silence for an unknown address, the count when the bus stops; a capture with no replies refused.
TEST(ReplayProcess, CctalkSeesTheRecordedDevicesThroughTheVirtualBus) {
    const std::string capture = WriteCapture("replay_process", kRecorded, 5000);
    const testsupport::TempFolder folder;
    const std::string link = folder.file("replay");
    vbus::VbusProcess bus(CCTALK_VBUS, {"--replay", capture, "--link", link});
    ASSERT_TRUE(bus.started()) << bus.error();
    struct Step {
        std::vector<std::string> send;
        int exitCode;
        std::string out;
    };
    const Step steps[] = {
        {{"2", "254"}, 0, "status 0x20 ack\nreply 1 0 2 0 253\n"},
        {{"2", "254"}, 1, "status 0x40 nack\nreply 1 0 2 5 248\n"},
        {{"2", "245"}, 0, "status 0x20 ack\nreply 1 2 2 0 79 75 97\n"},
        {{"9", "254"}, 1, "status 0x90 timeout bad-address\n"},
    };
    for (const Step& s : steps) {
        std::vector<std::string> argv{CCTALK_PROGRAM, "--port", link, "send"};
        argv.insert(argv.end(), s.send.begin(), s.send.end());
        const ProgramResult run = RunProgram(argv);
        EXPECT_EQ(run.exitCode, s.exitCode) << run.err;
        EXPECT_EQ(run.out, s.out);
    }
    EXPECT_EQ(bus.stop(), 0);
    std::string last;
    while (auto line = bus.readLine(1000)) last = *line;
    EXPECT_EQ(last, "replay: 3 requests played from the capture, 1 unknown requests left unanswered");

    const std::string requestsOnly = WriteCapture("replay_refused", {{0, kPoll2}}, 3000);
    const ProgramResult refused = RunProgram({CCTALK_VBUS, "--replay", requestsOnly, "--link", link + "x"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, "cctalk-vbus: " + requestsOnly +
                               ": the capture holds no replies, so there is nothing "
                               "to play (was it recorded with the devices on the line?)\n");
    std::remove(capture.c_str());
    std::remove(requestsOnly.c_str());
}

}  // namespace
