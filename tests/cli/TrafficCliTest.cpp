// cctalk decode and the capture file in-process: round trip, damaged files, arguments.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "capture/Capture.h"
#include "capture/TrafficDecoder.h"
#include "capture/TrafficFormat.h"
#include "cli/CliRun.h"
#include "cli/TrafficCommands.h"
#include "tests/capture/CaptureTestSupport.h"

namespace {

using capturetest::Chunk;
using capturetest::Slurp;
using capturetest::TempPath;
using capturetest::WriteCapture;
using cli::TrafficCommand;

// A poll answered, a text reply, a frame cut by a silence, an unanswered poll.
const std::vector<Chunk> kTraffic = {
    {0.1234, {2, 0, 1, 254, 255}},
    {4.9876, {1, 0, 2, 0, 253}},
    {20, {2, 0, 1, 245, 8}},
    {31.5, {1, 2, 2, 0, 'O', 'K'}},
    {31.6, {0x61}},  // checksum: 1+2+2+0+79+75 = 159, and 159 + 97 = 256
    {200, {3, 0, 1}},
    {400, {3, 0, 1, 254, 254}},
};

int RunCctalk(const std::vector<std::string>& args, std::string& out, std::string& err) {
    std::ostringstream o, e;
    const int code = cli::RunCli(args, o, e);
    out = o.str();
    err = e.str();
    return code;
}

}  // namespace

TEST(TrafficCli, CaptureThenDecodeGivesTheLiveLines) {
    // The live run: the decoder fed at the times the capture keeps, with the clock looked at
    // between the bytes as the monitor does.
    cctalk::TrafficDecoder decoder;
    std::vector<cctalk::DecodedFrame> frames;
    for (const Chunk& c : kTraffic) {
        decoder.advance(cctalk::CaptureTimeMs(c.ms) - 0.05, frames);
        decoder.feed(cctalk::CaptureTimeMs(c.ms), c.bytes.data(), c.bytes.size(), frames);
    }
    decoder.finish(cctalk::CaptureTimeMs(1500.25), frames);
    for (const auto format : {TrafficCommand::Format::Text, TrafficCommand::Format::Jsonl}) {
        std::ostringstream live;
        cli::WriteFrames(frames, format, live);

        const std::string path = WriteCapture("roundtrip", kTraffic, 1500.25);
        std::string out, err;
        std::vector<std::string> args{"decode", path};
        if (format == TrafficCommand::Format::Jsonl) args.insert(args.end(), {"--format", "jsonl"});
        EXPECT_EQ(RunCctalk(args, out, err), 0) << err;
        EXPECT_EQ(out, live.str());
        EXPECT_TRUE(err.empty());
        std::remove(path.c_str());
    }
    // The lines themselves: named, paired, timed to the millisecond.
    std::ostringstream text;
    cli::WriteFrames(frames, TrafficCommand::Format::Text, text);
    EXPECT_EQ(text.str(),
              "0.000  #0  1 -> 2  254 Simple poll  ok\n"
              "0.005  #1  2 -> 1  0 ACK  ok  reply to #0 in 4.9 ms\n"
              "0.020  #2  1 -> 2  245 Request equipment category id  ok\n"
              "0.032  #3  2 -> 1  0 Reply  data 4F 4B  \"OK\"  ok  reply to #2 in 11.5 ms\n"
              "0.200  #4  partial  data 03 00 01\n"
              "0.400  #5  1 -> 3  254 Simple poll  ok\n"
              "1.400  #6  1 -> 3  254 Simple poll  unanswered  request #5\n");
}

TEST(TrafficCli, DamagedOrForeignFilesGiveOneErrorLineAndExit2) {
    // Ending at the last record's time, the end record is two zero bytes.
    const std::string good = Slurp(WriteCapture("whole", kTraffic, 400));
    struct Case {
        const char* what;
        std::string content;
        const char* error;
    };
    std::vector<Case> cases = {
        {"empty", "", "not a capture file"},
        {"text", "2 0 1 254 255\n1 0 2 0 253\n", "not a capture file"},
        {"head only", good.substr(0, 10), "truncated capture file: it ends in its head"},
        {"no end record", good.substr(0, good.size() - 2), "truncated capture file: it has no end record"},
        {"cut inside a record", good.substr(0, 12 + 2 + 3),
         "truncated capture file: it ends inside a record"},
        {"cut inside a time", good.substr(0, 12) + "\x80",
         "truncated capture file: it ends inside a record's time"},
        {"bytes after the end", good + "x", "corrupt capture file: bytes after its end record"},
        {"record too long", good.substr(0, 12) + std::string("\x00\x81\x80\x08", 4),
         "corrupt capture file: a record longer than a capture writes"},
        {"overlong number", good.substr(0, 12) + std::string(10, '\xFF'),
         "corrupt capture file: a record's time is too long"},
    };
    for (const Case& c : cases) {
        const std::string path = TempPath("bad");
        std::ofstream(path, std::ios::binary) << c.content;
        std::string out, err;
        EXPECT_EQ(RunCctalk({"decode", path}, out, err), 2) << c.what;
        EXPECT_EQ(err, "cctalk: " + path + ": " + c.error + "\n") << c.what;
        std::remove(path.c_str());
    }
    std::string out, err;
    EXPECT_EQ(RunCctalk({"decode", TempPath("missing")}, out, err), 2);
    EXPECT_EQ(err, "cctalk: cannot read " + TempPath("missing") + ": No such file or directory\n");
}

TEST(TrafficCli, ArgumentsOfMonitorAndDecode) {
    TrafficCommand command;
    std::string error;
    ASSERT_TRUE(cli::ParseTrafficCommand({"--port", "/dev/pts/9", "monitor", "--format", "jsonl",
                                          "--duration", "2.5", "--capture", "c.bin", "--baud", "115200"},
                                         command, error))
        << error;
    EXPECT_EQ(command.kind, TrafficCommand::Kind::Monitor);
    EXPECT_EQ(command.device, "/dev/pts/9");
    EXPECT_EQ(command.format, TrafficCommand::Format::Jsonl);
    EXPECT_EQ(command.durationS, 2.5);
    EXPECT_EQ(command.capture, "c.bin");
    EXPECT_EQ(command.baudCode, 9);

    const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
        {{"monitor", "--format", "xml"}, "--format takes text or jsonl, not 'xml'"},
        {{"monitor", "--duration", "0"}, "--duration takes seconds above 0, not '0'"},
        {{"monitor", "now"}, "monitor takes no arguments, not 'now'"},
        {{"decode"}, "decode: missing FILE"},
        {{"decode", "a", "b"}, "decode takes one FILE, not 'b'"},
        {{"decode", "a", "--port", "COM2"},
         "decode reads a file: --port, --baud, --duration and --capture belong to monitor"},
        {{"monitor", "--capture"}, "--capture needs a value"},
    };
    for (const auto& [args, message] : bad) {
        TrafficCommand c;
        EXPECT_FALSE(cli::ParseTrafficCommand(args, c, error)) << args[0];
        EXPECT_EQ(error, message);
        std::string out, err;
        EXPECT_EQ(RunCctalk(args, out, err), 2);
        EXPECT_EQ(err.rfind("cctalk: " + message + "\n", 0), 0u) << err;
    }
}
