/*
 * Tests how timed bytes from a ccTalk line become frame records, and how those records read as
 * text and JSON. Most tests feed bytes in rising time order and then call finish, which settles
 * what is still open; records are appended to a vector the test keeps. The end time given to
 * finish decides whether a missing reply is reported at all. Streams are either written by hand
 * and compared with exact lines, or generated, damaged and judged by counts and by the bytes that
 * come back out. Header and reply names are checked on their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/TrafficDecoder.h"
#include "capture/TrafficFormat.h"
#include "cctalk/Frame.h"
#include "cctalk/HeaderNames.h"

using namespace cctalk;

namespace {

// Bytes that arrive together at one moment.
struct Burst {
    double ms;
    std::vector<std::uint8_t> bytes;
};

// Runs one stream through a fresh decoder and gives one text line per record. endMs says how long
// the line stayed quiet afterwards: a lone poll with an end of 60 gets no unanswered line, while a
// lone address poll with an end of 2000 gets one at 1.500.
std::vector<std::string> Decode(const std::vector<Burst>& bursts, double endMs) {
    TrafficDecoder decoder;
    std::vector<DecodedFrame> frames;
    for (const Burst& b : bursts) decoder.feed(b.ms, b.bytes.data(), b.bytes.size(), frames);
    decoder.finish(endMs, frames);
    std::vector<std::string> lines;
    for (const DecodedFrame& f : frames) lines.push_back(FormatText(f));
    return lines;
}

// Each byte of a frame on its own, 1 ms apart, the way a slow line delivers them.
std::vector<Burst> Spread(double fromMs, const std::vector<std::uint8_t>& bytes) {
    std::vector<Burst> out;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out.push_back({fromMs + static_cast<double>(i), {bytes[i]}});
    return out;
}

std::vector<Burst> Then(std::vector<Burst> first, const std::vector<Burst>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct GoldenCase {
    const char* name;
    std::vector<Burst> bursts;
    double endMs;
    std::vector<std::string> lines;
};

}  // namespace

// The cases pin the decoder's time limits. A gap of 50 ms inside a frame keeps it whole, one of 60
// ms cuts it. A request waits 1000 ms and an address poll 1500 ms, and the unanswered line is
// stamped with that deadline: a poll at 0 followed by traffic at 1200 is reported at 1.000. What
// counts is when a reply begins, so an ACK that runs from 999 to 1003 still pairs.
TEST(TrafficDecoderTest, GoldenStreams) {
    // Replies pair by address, not by order: with polls to 2 and 3 open, the ACK from 3 belongs to
    // #1 and the later one from 2 to #0. In the CRC-16 form the third byte is half of the
    // checksum, so the frame holds no source; the reply 1 0 48 0 55 is given source 40 because 40
    // was asked.
    const std::vector<GoldenCase> cases = {
        {"poll and its ACK",
         {{0, {2, 0, 1, 254, 255}}, {5, {1, 0, 2, 0, 253}}},
         100,
         {"0.000  #0  1 -> 2  254 Simple poll  ok", "0.005  #1  2 -> 1  0 ACK  ok  reply to #0 in 5.0 ms"}},
        {"NAK",
         {{1000, {3, 1, 1, 167, 5, 79}}, {1012, {1, 0, 3, 5, 247}}},
         1100,
         {"1.000  #0  1 -> 3  167 Dispense hopper coins  data 05  ok",
          "1.012  #1  3 -> 1  5 NAK  ok  reply to #0 in 12.0 ms"}},
        {"BUSY",
         {{0, {2, 0, 1, 229, 24}}, {3, {1, 0, 2, 6, 247}}},
         10,
         {"0.000  #0  1 -> 2  229 Read buffered credit or error codes  ok",
          "0.003  #1  2 -> 1  6 BUSY  ok  reply to #0 in 3.0 ms"}},
        {"text reply",
         {{0, {2, 0, 1, 245, 8}},
          {20, {1, 13, 2, 0, 'C', 'o', 'i', 'n', ' ', 'A', 'c', 'c', 'e', 'p', 't', 'o', 'r', 22}}},
         30,
         {"0.000  #0  1 -> 2  245 Request equipment category id  ok",
          "0.020  #1  2 -> 1  0 Reply  data 43 6F 69 6E 20 41 63 63 65 70 74 6F 72  \"Coin Acceptor\"  ok  "
          "reply to #0 in 20.0 ms"}},
        {"CRC-16 request and reply: the reply's source is the asked device",
         {{0, {40, 0, 182, 254, 33}}, {7, {1, 0, 48, 0, 55}}},
         10,
         {"0.000  #0  1 -> 40  254 Simple poll  crc16",
          "0.007  #1  40 -> 1  0 ACK  crc16  reply to #0 in 7.0 ms"}},
        {"bad checksum then silence",
         {{0, {2, 0, 1, 254, 0}}},
         100,
         {"0.000  #0  1 -> 2  254 Simple poll  bad"}},
        {"bad checksum followed at once by a good frame",
         {{0, {2, 0, 1, 254, 0, 2, 0, 1, 254, 255}}},
         10,
         {"0.000  #0  1 -> 2  254 Simple poll  bad", "0.000  #1  1 -> 2  254 Simple poll  ok"}},
        {"a frame cut by a 60 ms gap",
         {{0, {2, 3, 1}}, {60, {2, 0, 1, 254, 255}}},
         70,
         {"0.000  #0  partial  data 02 03 01", "0.060  #1  1 -> 2  254 Simple poll  ok"}},
        {"a silence of exactly 50 ms keeps the frame",
         {{0, {2, 0, 1}}, {50, {254, 255}}},
         60,
         {"0.000  #0  1 -> 2  254 Simple poll  ok"}},
        {"address poll with three bare bytes",
         {{0, {0, 0, 1, 253, 2}}, {8, {2}}, {12, {3}}, {40, {10}}, {1600, {2, 0, 1, 254, 255}}},
         1700,
         {"0.000  #0  1 -> 0  253 Address poll  ok", "0.008  #1  2 -> 1  address 2  reply to #0 in 8.0 ms",
          "0.012  #2  3 -> 1  address 3  reply to #0 in 12.0 ms",
          "0.040  #3  10 -> 1  address 10  reply to #0 in 40.0 ms",
          "1.600  #4  1 -> 2  254 Simple poll  ok"}},
        {"address poll nobody answers",
         {{0, {0, 0, 1, 253, 2}}},
         2000,
         {"0.000  #0  1 -> 0  253 Address poll  ok",
          "1.500  #1  1 -> 0  253 Address poll  unanswered  request #0"}},
        {"unanswered request, then the next poll is answered",
         {{0, {2, 0, 1, 254, 255}}, {1200, {2, 0, 1, 254, 255}}, {1204, {1, 0, 2, 0, 253}}},
         1300,
         {"0.000  #0  1 -> 2  254 Simple poll  ok",
          "1.000  #1  1 -> 2  254 Simple poll  unanswered  request #0",
          "1.200  #2  1 -> 2  254 Simple poll  ok", "1.204  #3  2 -> 1  0 ACK  ok  reply to #2 in 4.0 ms"}},
        {"a reply begun inside the window but ended after it still pairs",
         Then({{0, {2, 0, 1, 254, 255}}}, Spread(999, {1, 0, 2, 0, 253})),
         1200,
         {"0.000  #0  1 -> 2  254 Simple poll  ok", "0.999  #1  2 -> 1  0 ACK  ok  reply to #0 in 999.0 ms"}},
        {"interleaved frames of two devices",
         {{0, {2, 0, 1, 254, 255}}, {2, {3, 0, 1, 254, 254}}, {6, {1, 0, 3, 0, 252}}, {9, {1, 0, 2, 0, 253}}},
         20,
         {"0.000  #0  1 -> 2  254 Simple poll  ok", "0.002  #1  1 -> 3  254 Simple poll  ok",
          "0.006  #2  3 -> 1  0 ACK  ok  reply to #1 in 4.0 ms",
          "0.009  #3  2 -> 1  0 ACK  ok  reply to #0 in 9.0 ms"}},
    };
    for (const GoldenCase& c : cases) {
        EXPECT_EQ(Decode(c.bursts, c.endMs), c.lines) << c.name;
    }
}

namespace {

// Polls of devices 2..9 and their ACKs, back to back at 115200 baud (about 87 us a byte), with no
// silence anywhere for a framer to realign on.
std::vector<std::uint8_t> BusyBus(int pairs) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < pairs; ++i) {
        const std::uint8_t device = static_cast<std::uint8_t>(2 + i % 8);
        // The last byte brings the sum to a multiple of 256: for device 2, 0 - 257 gives 255, and
        // the ACK below gets 0 - 3, which is 253.
        const std::uint8_t poll[] = {device, 0, 1, 254, static_cast<std::uint8_t>(0 - (device + 1 + 254))};
        const std::uint8_t ack[] = {1, 0, device, 0, static_cast<std::uint8_t>(0 - (1 + device))};
        bytes.insert(bytes.end(), poll, poll + 5);
        bytes.insert(bytes.end(), ack, ack + 5);
    }
    return bytes;
}

// Feeds one byte per call at an even pace, so neither the calls nor the timing show where a frame
// begins. The end comes 100 ms after the stream, beyond the 50 ms that cut a frame.
std::vector<DecodedFrame> DecodeEvenly(const std::vector<std::uint8_t>& bytes, double msPerByte) {
    TrafficDecoder decoder;
    std::vector<DecodedFrame> frames;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        decoder.feed(static_cast<double>(i) * msPerByte, &bytes[i], 1, frames);
    decoder.finish(static_cast<double>(bytes.size()) * msPerByte + 100, frames);
    return frames;
}

int CountKind(const std::vector<DecodedFrame>& frames, FrameKind kind) {
    int n = 0;
    for (const DecodedFrame& f : frames) n += f.kind == kind;
    return n;
}

}  // namespace

TEST(TrafficDecoderTest, RecoversFromALostByteOnAStreamThatNeverFallsQuiet) {
    // A pair is ten bytes, so offset 40 starts the fifth pair, and losses 0 to 4 hit its poll:
    // destination, length, header or checksum. 23 and 27 land in the seventh pair, on the poll's
    // header (63) and the ACK's source (67).
    for (std::size_t lost : {0u, 1u, 3u, 4u, 23u, 27u}) {
        std::vector<std::uint8_t> bytes = BusyBus(200);
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(40 + lost));  // inside the fifth pair
        const std::vector<DecodedFrame> frames = DecodeEvenly(bytes, 0.087);
        EXPECT_EQ(CountKind(frames, FrameKind::Skipped), 1) << "lost byte " << lost;
        int bad = 0;
        for (const DecodedFrame& f : frames) bad += f.checksum == ChecksumVerdict::Bad;
        EXPECT_EQ(bad, 0) << "lost byte " << lost;
        // Everything after the damage is framed and paired again: 199 polls and their ACKs but
        // the one frame that lost a byte and whatever it took with it.
        EXPECT_GE(CountKind(frames, FrameKind::Request) + CountKind(frames, FrameKind::Reply), 397) << lost;
        // The last record must be a reply tied to its request, which shows that pairing recovered
        // along with framing. The 200 pairs take about 174 ms, so no reply window closes before
        // finish and no Unanswered record can come last.
        EXPECT_EQ(frames.back().kind, FrameKind::Reply);
        EXPECT_TRUE(frames.back().requestIndex.has_value());
    }
}

TEST(TrafficDecoderTest, ALongLengthByteAfterDamageCostsOneSkipOnly) {
    // A damaged frame whose length byte reads 250 holds the framer for a whole long frame's worth
    // of bytes before it can be judged; the good frames inside it come out afterwards all the same.
    std::vector<std::uint8_t> bytes = {7, 250};
    // A length of 250 claims a frame of 250 + 5 = 255 bytes. These 600 bytes are enough to fill
    // it, so it can be judged while the stream still runs, without a silence.
    const std::vector<std::uint8_t> good = BusyBus(60);
    bytes.insert(bytes.end(), good.begin(), good.end());
    const std::vector<DecodedFrame> frames = DecodeEvenly(bytes, 0.087);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].kind, FrameKind::Skipped);
    EXPECT_EQ(frames[0].bytes, (std::vector<std::uint8_t>{7, 250}));
    EXPECT_EQ(CountKind(frames, FrameKind::Skipped), 1);
    EXPECT_EQ(CountKind(frames, FrameKind::Reply), 60);
}

TEST(TrafficDecoderTest, RandomBytesAreEachReportedOnceAndTimeOrderHolds) {
    // Whatever comes, every byte ends in exactly one record, in the order it came, and advancing
    // the clock between bytes (as a live run does) changes nothing in what is decoded.
    std::uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so a failing round can be repeated. The
    // upper 16 bits are used because the low bits of such a generator repeat after short periods.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (int round = 0; round < 8; ++round) {
        std::vector<std::uint8_t> bytes;
        std::vector<double> times;
        double t = 0;
        for (int i = 0; i < 5000; ++i) {
            // Mostly runs of frames with some noise, now and then a silence.
            const unsigned pick = next() % 100;
            // Pauses of 30 to 1629 ms fall on both sides of the 50 ms that cut a frame and of the
            // 1000 and 1500 ms reply windows.
            if (pick < 3) t += 30 + next() % 1600;
            t += 0.05;
            if (pick < 60) {
                const std::vector<std::uint8_t> pair = BusyBus(1 + next() % 2);
                for (std::uint8_t b : pair) {
                    bytes.push_back(static_cast<std::uint8_t>(next() % 50 == 0 ? next() : b));
                    times.push_back(t);
                }
            } else {
                // A tenth of the steps add 253, which is the address poll header and, read as a
                // length, claims a frame of 258 bytes.
                bytes.push_back(static_cast<std::uint8_t>(pick < 70 ? 253 : next()));
                times.push_back(t);
            }
        }
        TrafficDecoder offline, live;
        std::vector<DecodedFrame> a, b;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            offline.feed(times[i], &bytes[i], 1, a);
            // A live run looks at the clock between bytes, never past the next byte's time.
            const double before = i ? times[i - 1] : 0;
            // Zero to two clock readings, each 0 to 100 percent of the way from the previous byte
            // to this one. They are drawn independently, so the second may be earlier than the
            // first.
            for (int k = static_cast<int>(next() % 3); k > 0; --k)
                live.advance(before + (times[i] - before) * (next() % 101) / 100.0, b);
            live.feed(times[i], &bytes[i], 1, b);
        }
        offline.finish(t + 400, a);
        live.finish(t + 400, b);

        // Joining the records' bytes must give back the input, which shows that no byte was
        // dropped, repeated or moved. Unanswered records are left out because they concern a
        // request that already has its own record.
        std::vector<std::uint8_t> seen;
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].index, i);
            if (a[i].kind != FrameKind::Unanswered)
                seen.insert(seen.end(), a[i].bytes.begin(), a[i].bytes.end());
        }
        EXPECT_EQ(seen, bytes) << "round " << round;
        ASSERT_EQ(a.size(), b.size()) << "round " << round;
        for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(FormatText(a[i]), FormatText(b[i])) << round;
    }
}

TEST(TrafficDecoderTest, JsonCarriesTheSameFieldsByName) {
    TrafficDecoder decoder;
    std::vector<DecodedFrame> frames;
    const std::vector<std::uint8_t> poll = {2, 0, 1, 245, 8};
    const std::vector<std::uint8_t> reply = {1, 2, 2, 0, 'A', '"', 0};
    std::vector<std::uint8_t> r = reply;
    std::uint8_t sum = 0;
    // Adds up all but the last byte, the checksum's place: 1 + 2 + 2 + 0 + 65 + 34 = 104, and 0 -
    // 104 gives 152 modulo 256.
    for (std::size_t i = 0; i + 1 < r.size(); ++i) sum = static_cast<std::uint8_t>(sum + r[i]);
    r.back() = static_cast<std::uint8_t>(0 - sum);
    decoder.feed(0, poll.data(), poll.size(), frames);
    decoder.feed(2.5, r.data(), r.size(), frames);
    decoder.feed(100, poll.data(), 3, frames);
    decoder.finish(300, frames);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(
        FormatJson(frames[0]),
        "{\"index\":0,\"time\":0.000,\"kind\":\"request\",\"source\":1,\"destination\":2,\"header\":245,"
        "\"name\":\"Request equipment category id\",\"data\":[],\"text\":null,\"checksum\":\"ok\","
        "\"request\":null,\"latency_ms\":null,\"bytes\":[2,0,1,245,8]}");
    // The arrival at 2.5 ms shows as 0.003 because time is in seconds with three decimals, while
    // latency_ms keeps 2.500.
    EXPECT_EQ(FormatJson(frames[1]),
              "{\"index\":1,\"time\":0.003,\"kind\":\"reply\",\"source\":2,\"destination\":1,\"header\":0,"
              "\"name\":\"Reply\",\"data\":[65,34],\"text\":\"A\\\"\",\"checksum\":\"ok\",\"request\":0,"
              "\"latency_ms\":2.500,\"bytes\":[1,2,2,0,65,34," +
                  std::to_string(r.back()) + "]}");
    EXPECT_EQ(
        FormatJson(frames[2]),
        "{\"index\":2,\"time\":0.100,\"kind\":\"partial\",\"source\":1,\"destination\":2,\"header\":null,"
        "\"name\":null,\"data\":[],\"text\":null,\"checksum\":null,\"request\":null,\"latency_ms\":null,"
        "\"bytes\":[2,0,1]}");
}

// A PIN (218, 219) or an encryption code (136, 137) never reaches a monitor's or decoder's output,
// in text or in JSON, whether the request is answered, left unanswered or cut short, and in the CRC-16
// form not even the checksum byte before the header; its frame and its ACK still show.
TEST(TrafficDecoderTest, SecretsAreHiddenInTextAndJson) {
    for (const std::uint8_t header : {218, 219, 136, 137}) {
        SCOPED_TRACE(int(header));
        std::vector<std::uint8_t> frame = {10, 4, 1, header, 0x12, 0x34, 0x56, 0x78, 0};
        cctalk::SealFrame(frame, cctalk::ChecksumForm::Sum8);
        std::vector<std::uint8_t> crc = frame;
        // The CRC-16 form puts half of the checksum where the source was, in crc[2]. That byte is
        // computed from the hidden data too, so it must not be shown either.
        cctalk::SealFrame(crc, cctalk::ChecksumForm::Crc16);
        const std::vector<std::uint8_t> cut(frame.begin(), frame.begin() + 6);
        const auto decode = [](const std::vector<std::uint8_t>& bytes) {
            TrafficDecoder decoder;
            std::vector<DecodedFrame> frames;
            decoder.feed(0, bytes.data(), bytes.size(), frames);
            // 2000 ms is past both the silence that ends a cut frame and the 1000 ms reply window,
            // so Unanswered records are in the result as well.
            decoder.finish(2000, frames);
            return frames;
        };
        const auto whole = decode(frame);
        ASSERT_FALSE(whole.empty());
        EXPECT_NE(FormatText(whole[0]).find("data hidden  ok"), std::string::npos) << FormatText(whole[0]);
        EXPECT_NE(FormatJson(whole[0]).find("\"bytes\":[10,4,1," + std::to_string(header) + "]}"),
                  std::string::npos)
            << FormatJson(whole[0]);
        const auto crcForm = decode(crc);
        ASSERT_FALSE(crcForm.empty());
        EXPECT_NE(FormatJson(crcForm[0]).find("\"bytes\":[10,4]}"), std::string::npos)
            << FormatJson(crcForm[0]);
        const auto cutShort = decode(cut);
        ASSERT_FALSE(cutShort.empty());
        // A cut frame has no checksum to tell the two forms apart, so its third byte could be a
        // source or half a CRC. It is starred along with the data, while the header still shows.
        EXPECT_NE(FormatText(cutShort[0])
                      .find("partial  data 0A 04 * " +
                            std::string(header == 218   ? "DA"
                                        : header == 219 ? "DB"
                                        : header == 136 ? "88"
                                                        : "89") +
                            " * *"),
                  std::string::npos)
            << FormatText(cutShort[0]);
        // Every record of every form, the unanswered ones too.
        for (const auto* frames : {&whole, &crcForm, &cutShort})
            for (const DecodedFrame& f : *frames) {
                const std::string text = FormatText(f), json = FormatJson(f);
                EXPECT_EQ(text.find("12 34"), std::string::npos) << text;
                EXPECT_EQ(json.find("18,52"), std::string::npos) << json;
                EXPECT_EQ(json.find(std::to_string(crc[2]) + "," + std::to_string(header)), std::string::npos)
                    << json;
            }
        EXPECT_TRUE(std::any_of(whole.begin(), whole.end(),
                                [](const DecodedFrame& f) { return f.kind == FrameKind::Unanswered; }));
    }
}

TEST(HeaderNamesTest, PublicNamesAndTheRest) {
    EXPECT_EQ(HeaderName(0), "Reply");
    EXPECT_EQ(HeaderName(1), "Reset device");
    EXPECT_EQ(HeaderName(4), "Request comms revision");
    EXPECT_EQ(HeaderName(215), "Read data block");
    EXPECT_EQ(HeaderName(253), "Address poll");
    EXPECT_EQ(HeaderName(254), "Simple poll");
    EXPECT_EQ(HeaderName(255), "Factory set-up and test");
    EXPECT_EQ(HeaderName(7), "Header 7");
    EXPECT_EQ(HeaderName(99), "Header 99");
    // The second argument is the data length: header 0 is an ACK when no data comes with it and a
    // plain reply otherwise.
    EXPECT_EQ(ReplyName(0, 0), "ACK");
    EXPECT_EQ(ReplyName(0, 3), "Reply");
    EXPECT_EQ(ReplyName(5, 0), "NAK");
    EXPECT_EQ(ReplyName(6, 0), "BUSY");
}

// A listener without the code hears a device with packet encryption as frames that fit the CRC-16
// shape and fail: the third in a row at one address is "encrypted?" ("encrypted" in JSON), and a
// frame there that holds starts the count again.
TEST(TrafficDecoderTest, FramesFailingAgainAndAgainAtOneAddressAreEncrypted) {
    const std::vector<std::uint8_t> poll{0x28, 0x00, 0x7f, 0xc0, 0x89};  // simple poll under 123456
    const std::vector<std::uint8_t> clear{40, 0, 182, 254, 33};
    TrafficDecoder decoder;
    std::vector<DecodedFrame> frames;
    double at = 0;
    // The failures count 1, 2, 3, and the third is marked encrypted. The clear frame, also to
    // address 40 (0x28), resets the count, so the last failure is the first again and only bad.
    for (const auto* frame : {&poll, &poll, &poll, &clear, &poll}) {
        decoder.feed(at, frame->data(), frame->size(), frames);
        at += 100;
        // Moving the clock 100 ms on, past the 50 ms silence, settles a failed frame before the
        // next one's bytes arrive.
        decoder.advance(at, frames);
    }
    decoder.finish(at + 2000, frames);
    std::vector<std::string> verdicts;
    for (const DecodedFrame& f : frames)
        if (f.kind == FrameKind::Request) verdicts.emplace_back(VerdictText(f.checksum));
    EXPECT_EQ(verdicts, (std::vector<std::string>{"bad", "bad", "encrypted?", "crc16", "bad"}));
    // The first three polls come at 0, 100 and 200 ms, before any reply window closes, so no
    // Unanswered record pushes the third away from index 2.
    EXPECT_NE(FormatText(frames[2]).find("  encrypted?"), std::string::npos) << FormatText(frames[2]);
    EXPECT_NE(FormatJson(frames[2]).find("\"checksum\":\"encrypted\""), std::string::npos);
}
