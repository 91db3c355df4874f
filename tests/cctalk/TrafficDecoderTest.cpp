#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cctalk/Crc16.h"
#include "cctalk/HeaderNames.h"
#include "cctalk/TrafficDecoder.h"
#include "cctalk/TrafficFormat.h"

using namespace cctalk;

namespace {

// Bytes that arrive together at one moment.
struct Burst {
    double ms;
    std::vector<std::uint8_t> bytes;
};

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
    for (std::size_t i = 0; i < bytes.size(); ++i) out.push_back({fromMs + static_cast<double>(i), {bytes[i]}});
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

TEST(TrafficDecoderTest, GoldenStreams) {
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
         {"0.000  #0  1 -> 40  254 Simple poll  crc16", "0.007  #1  40 -> 1  0 ACK  crc16  reply to #0 in 7.0 ms"}},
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
          "0.040  #3  10 -> 1  address 10  reply to #0 in 40.0 ms", "1.600  #4  1 -> 2  254 Simple poll  ok"}},
        {"address poll nobody answers",
         {{0, {0, 0, 1, 253, 2}}},
         2000,
         {"0.000  #0  1 -> 0  253 Address poll  ok", "1.500  #1  1 -> 0  253 Address poll  unanswered  request #0"}},
        {"unanswered request, then the next poll is answered",
         {{0, {2, 0, 1, 254, 255}}, {1200, {2, 0, 1, 254, 255}}, {1204, {1, 0, 2, 0, 253}}},
         1300,
         {"0.000  #0  1 -> 2  254 Simple poll  ok", "1.000  #1  1 -> 2  254 Simple poll  unanswered  request #0",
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
