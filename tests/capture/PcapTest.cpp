// Traffic as pcap for Wireshark: the packet form, the file read back by libpcap, the dissector run
// by the real tshark, and a damaged capture that leaves no pcap behind.
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "capture/PcapRecord.h"
#include "capture/TrafficDecoder.h"
#include "cli/TrafficCommands.h"
#include "tests/capture/CaptureTestSupport.h"

namespace {

using namespace capturetest;

// A poll and its ACK, a text reply, a frame cut by a silence, a failed frame passed over, an
// address poll with two bare answers.
const std::vector<Chunk> kTraffic = {
    {0.125, {2, 0, 1, 254, 255}},
    {4.5, {1, 0, 2, 0, 253}},
    {20, {2, 0, 1, 245, 8}},
    {31.5, {1, 2, 2, 0, 'O', 'K', 0x61}},
    {200, {3, 0, 1}},
    {400, {2, 0, 1, 254, 0}},
    {401, {2, 0, 1, 254, 255}},
    {406, {1, 0, 2, 0, 253}},
    {500, {0, 0, 1, 253, 2}},
    {520, {2}},
    {540, {3}},
};
constexpr double kEndMs = 3000;

std::vector<cctalk::DecodedFrame> Decoded(const std::vector<Chunk>& chunks, double endMs) {
    cctalk::TrafficDecoder decoder;
    std::vector<cctalk::DecodedFrame> frames;
    for (const Chunk& c : chunks)
        decoder.feed(cctalk::CaptureTimeMs(c.ms), c.bytes.data(), c.bytes.size(), frames);
    decoder.finish(endMs, frames);
    std::vector<cctalk::DecodedFrame> packets;
    for (auto& f : frames)
        if (cctalk::HasPcapPacket(f)) packets.push_back(std::move(f));
    return packets;
}

// decode --pcap in-process; the exit code.
int DecodeToPcap(const std::string& capture, const std::string& pcap, std::string& err) {
    cli::TrafficCommand command;
    command.kind = cli::TrafficCommand::Kind::Decode;
    command.file = capture;
    command.pcap = pcap;
    std::ostringstream out, errStream;
    const int code = cli::RunTrafficCommand(command, out, errStream, [] { return false; });
    err = errStream.str();
    return code;
}

TEST(PcapPacket, PseudoHeaderCarriesKindVerdictRequestAndLatencyBeforeTheBytes) {
    cctalk::DecodedFrame reply;
    reply.index = 0x01020304;
    reply.kind = cctalk::FrameKind::Reply;
    reply.checksum = cctalk::ChecksumVerdict::Crc16;
    reply.requestIndex = 7;
    reply.latencyMs = 4.2344;
    reply.bytes = {1, 0, 0x12, 0, 0x34};
    EXPECT_EQ(cctalk::PcapPacket(reply),
              (std::vector<std::uint8_t>{1, 1, 2, 3,    1,    2, 3, 4,    0, 0,   0,
                                         7, 0, 0, 0x10, 0x8A, 1, 0, 0x12, 0, 0x34}));
    cctalk::DecodedFrame partial;
    partial.index = 9;
    partial.kind = cctalk::FrameKind::Partial;
    partial.bytes = {3, 0};
    EXPECT_EQ(cctalk::PcapPacket(partial),
              (std::vector<std::uint8_t>{1, 2, 0, 0, 0, 0, 0, 9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 3, 0}));
    cctalk::DecodedFrame unanswered;
    unanswered.kind = cctalk::FrameKind::Unanswered;
    EXPECT_FALSE(cctalk::HasPcapPacket(unanswered));
}

TEST(PcapFile, LibpcapReadsOnePacketPerRecordAtItsFirstByte) {
    const std::string capture = WriteCapture("pcap_known", kTraffic, kEndMs);
    const std::string pcapPath = TempPath("known.pcap");
    std::string err;
    ASSERT_EQ(DecodeToPcap(capture, pcapPath, err), 0) << err;

    const auto expected = Decoded(kTraffic, kEndMs);
    ASSERT_GE(expected.size(), 10u);
    char errbuf[PCAP_ERRBUF_SIZE];
    pcap_t* pcap = pcap_open_offline(pcapPath.c_str(), errbuf);
    ASSERT_NE(pcap, nullptr) << errbuf;
    EXPECT_EQ(pcap_datalink(pcap), 147);
    std::size_t n = 0;
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    while (pcap_next_ex(pcap, &header, &data) == 1) {
        ASSERT_LT(n, expected.size());
        const auto& f = expected[n++];
        SCOPED_TRACE("record #" + std::to_string(f.index));
        EXPECT_EQ(header->ts.tv_sec * 1000000LL + header->ts.tv_usec, std::llround(f.timeMs * 1000));
        EXPECT_EQ(std::vector<std::uint8_t>(data, data + header->caplen), cctalk::PcapPacket(f));
    }
    pcap_close(pcap);
    EXPECT_EQ(n, expected.size());
    std::remove(capture.c_str());
    std::remove(pcapPath.c_str());
}

// tshark with the generated dissector prints every field; without it the same command fails, so
// the check cannot pass by accident. tshark runs Lua scripts given with -X also as root.
TEST(PcapFile, TsharkWithTheDissectorShowsFieldsNamesAndTheReplyToRequestLink) {
    const std::string capture = WriteCapture("pcap_tshark", kTraffic, kEndMs);
    const std::string pcapPath = TempPath("tshark.pcap");
    std::string err;
    ASSERT_EQ(DecodeToPcap(capture, pcapPath, err), 0) << err;
    const std::vector<std::string> fields = {"-T", "fields",
                                             "-E", "separator=|",
                                             "-e", "frame.number",
                                             "-e", "cctalk.kind",
                                             "-e", "cctalk.destination",
                                             "-e", "cctalk.source",
                                             "-e", "cctalk.header",
                                             "-e", "cctalk.name",
                                             "-e", "cctalk.data",
                                             "-e", "cctalk.checksum_verdict",
                                             "-e", "cctalk.request_in",
                                             "-e", "cctalk.latency_ms",
                                             "-e", "cctalk.address"};
    std::vector<std::string> with = {"tshark", "-r", pcapPath, "-X",
                                     std::string("lua_script:") + WIRESHARK_DISSECTOR};
    with.insert(with.end(), fields.begin(), fields.end());
    const ProgramResult run = RunProgram(with);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto rows = Lines(run.out);
    const auto expected = Decoded(kTraffic, kEndMs);
    ASSERT_EQ(rows.size(), expected.size()) << run.out;

    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& f = expected[i];
        SCOPED_TRACE(rows[i]);
        std::vector<std::string> cell;
        std::istringstream in(rows[i]);
        for (std::string c; std::getline(in, c, '|');) cell.push_back(c);
        cell.resize(11);
        EXPECT_EQ(cell[0], std::to_string(i + 1));
        EXPECT_EQ(cell[1], std::to_string(cctalk::PcapPacket(f)[1]));
        const bool whole = f.kind == cctalk::FrameKind::Request || f.kind == cctalk::FrameKind::Reply;
        EXPECT_EQ(cell[2], whole ? std::to_string(f.destination) : "");
        EXPECT_EQ(cell[4], whole ? std::to_string(f.header) : "");
        EXPECT_EQ(cell[5], whole ? std::string(f.name) : "");
        EXPECT_EQ(cell[7], std::to_string(cctalk::PcapPacket(f)[2]));
        if (f.requestIndex) {
            // The link names the frame that holds the request.
            std::size_t at = 0;
            while (at < expected.size() && expected[at].index != *f.requestIndex) ++at;
            EXPECT_EQ(cell[8], std::to_string(at + 1));
            EXPECT_NEAR(std::atof(cell[9].c_str()), *f.latencyMs, 0.001);
        } else {
            EXPECT_EQ(cell[8], "");
        }
        if (f.kind == cctalk::FrameKind::AddressAnswer) {
            EXPECT_EQ(cell[10], std::to_string(f.bytes[0]));
        }
    }
    // Spot checks in the decoder's own words: the poll's ACK, and the text reply's data.
    EXPECT_EQ(rows[0], "1|0|2|1|254|Simple poll||1|||");
    EXPECT_EQ(rows[1], "2|1|1|2|0|ACK||1|1|4.375|");
    EXPECT_EQ(rows[3], "4|1|1|2|0|Reply|4f4b|1|3|11.5|");

    std::vector<std::string> without = {"tshark", "-r", pcapPath};
    without.insert(without.end(), fields.begin(), fields.end());
    const ProgramResult bare = RunProgram(without);
    EXPECT_NE(bare.exitCode, 0) << "tshark knows the cctalk fields without the dissector: " << bare.out;
    std::remove(capture.c_str());
    std::remove(pcapPath.c_str());
}

// A damaged capture ends decode with one error line and exit 2, and no pcap (whole or partial).
TEST(PcapFile, DamagedOrTruncatedCaptureLeavesNoPcap) {
    const std::string good = Slurp(WriteCapture("pcap_whole", kTraffic, kEndMs));
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() - 6)},
        {"not a capture", "PK\x03\x04 not a capture at all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string capture = TempPath("pcap_damaged");
        std::ofstream(capture, std::ios::binary) << c.bytes;
        const std::string pcapPath = TempPath("damaged.pcap");
        std::string err;
        EXPECT_EQ(DecodeToPcap(capture, pcapPath, err), 2);
        EXPECT_EQ(Lines(err).size(), 1u) << err;
        EXPECT_EQ(err.rfind("cctalk: " + capture + ": ", 0), 0u) << err;
        EXPECT_FALSE(Exists(pcapPath));
        EXPECT_FALSE(Exists(pcapPath + ".part" + std::to_string(getpid())));
        std::remove(capture.c_str());
    }
}

}  // namespace
