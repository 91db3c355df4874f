// Logic-analyser recordings made into captures: Saleae Logic 2's CSV, and sigrok .sr files through
// the real sigrok-cli from a UART waveform synthesised here.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "capture/Capture.h"
#include "capture/LogicImport.h"
#include "cli/CliRun.h"
#include "cli/LogicAnalyserImport.h"
#include "tests/capture/CaptureTestSupport.h"

namespace {

using namespace capturetest;

// What a capture file holds, byte by byte with the time of its record.
std::vector<cctalk::TimedByte> ReadBack(const std::string& path, std::uint32_t& baud) {
    std::ifstream in(path, std::ios::binary);
    cctalk::CaptureReader reader(in);
    baud = reader.baud();
    std::vector<cctalk::TimedByte> bytes;
    double ms = 0;
    std::vector<std::uint8_t> chunk;
    while (reader.next(ms, chunk))
        for (auto b : chunk) bytes.push_back({ms, b});
    EXPECT_TRUE(reader.ended()) << reader.error();
    return bytes;
}

int Import(const cli::ImportCommand& command, std::string& out, std::string& err) {
    std::ostringstream o, e;
    const int code = cli::RunImport(command, o, e);
    out = o.str();
    err = e.str();
    return code;
}

TEST(SaleaeCsv, ReadsTheAsyncSerialExportWithItsRadixesTypesAndFramingErrors) {
    const std::string csv = TempPath("saleae.csv");
    std::ofstream(csv) << "name,type,start_time,duration,data,error\r\n"
                          "\"Async Serial\",\"data\",0.0010000,0.00104,0x02,\r\n"
                          "\"Async Serial\",\"data\",0.0011042,0.00104,0,\r\n"
                          "\"Async Serial\",\"data\",0.0012084,0.00104,1,\r\n"
                          "\"Async Serial\",\"data\",0.0013126,0.00104,0b11111110,\r\n"
                          "\"Async Serial\",\"data\",0.0014168,0.00104,0xFF,framing\r\n"
                          "\"Async Serial\",\"start\",0.0020,0,,\r\n"
                          "\"Async Serial\",\"data\",0.0052,0.00104,A,\r\n";
    cli::ImportCommand command;
    command.file = csv;
    command.output = TempPath("saleae.cap");
    std::string out, err;
    ASSERT_EQ(Import(command, out, err), 0) << err;
    EXPECT_EQ(out, "imported 6 bytes into " + command.output + " (1 with a framing error, kept as read)\n");
    std::uint32_t baud = 1;
    const auto bytes = ReadBack(command.output, baud);
    EXPECT_EQ(baud, 0u) << "a CSV does not say its rate";
    const std::vector<std::pair<double, int>> expected = {{1.0, 2},      {1.1042, 0},   {1.2084, 1},
                                                          {1.3126, 254}, {1.4168, 255}, {5.2, 'A'}};
    ASSERT_EQ(bytes.size(), expected.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        EXPECT_NEAR(bytes[i].ms, expected[i].first, 0.0011);
        EXPECT_EQ(bytes[i].value, expected[i].second);
    }
    std::remove(csv.c_str());
    std::remove(command.output.c_str());
}

TEST(SaleaeCsv, BadInputGivesOneLineNamingThePlaceExit2AndNoCapture) {
    struct Case {
        const char* what;
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"no data column", "name,type,start_time,duration\n", "line 1: no data column"},
        {"no time column", "data,error\n0x02,\n", "line 1: no start_time column"},
        {"empty", "", "line 1: empty file"},
        {"time not a number", "start_time,data\n0.001,0x02\nabc,0x03\n",
         "line 3: time 'abc' is not a number"},
        {"row cut short", "start_time,data\n0.001\n", "line 2: missing columns"},
        {"byte too large", "start_time,data\n0.001,0x1FF\n", "line 2: data '0x1FF' is not a byte"},
        {"time backwards", "start_time,data\n0.002,1\n0.001,2\n", "line 3: time goes backwards"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string csv = TempPath("bad.csv");
        std::ofstream(csv) << c.text;
        cli::ImportCommand command;
        command.file = csv;
        command.output = TempPath("bad.cap");
        std::string out, err;
        EXPECT_EQ(Import(command, out, err), 2);
        EXPECT_EQ(err.rfind("cctalk: " + csv + ": " + c.error, 0), 0u) << err;
        EXPECT_EQ(Lines(err).size(), 1u);
        EXPECT_FALSE(Exists(command.output));
        std::remove(csv.c_str());
    }
}

// UART 8N1, idle high, samplesPerBit samples a bit, the given bytes at the given bit positions.
std::string Waveform(const std::vector<std::pair<long, std::uint8_t>>& bytes, int samplesPerBit,
                     long totalBits) {
    std::string samples(static_cast<std::size_t>(totalBits * samplesPerBit), '\x01');
    for (const auto& [bit, value] : bytes) {
        for (int i = 0; i < 10; ++i) {
            const int level = i == 0 ? 0 : i == 9 ? 1 : (value >> (i - 1)) & 1;
            for (int s = 0; s < samplesPerBit; ++s)
                samples[static_cast<std::size_t>((bit + i) * samplesPerBit + s)] = static_cast<char>(level);
        }
    }
    return samples;
}

TEST(SigrokImport, SynthesisedUartWaveformComesBackWithItsBytesAndTimes) {
    // 9600 baud at 20 samples a bit; a poll, a gap of about 4 ms, the ACK.
    const int samplesPerBit = 20;
    const double samplerate = 9600.0 * samplesPerBit;
    const std::vector<std::pair<long, std::uint8_t>> sent = {
        {30, 2}, {40, 0}, {50, 1}, {60, 254}, {70, 255}, {120, 1}, {130, 0}, {141, 2}, {152, 0}, {163, 253}};
    const std::string bin = TempPath("uart.bin"), sr = TempPath("uart.sr");
    std::ofstream(bin, std::ios::binary) << Waveform(sent, samplesPerBit, 200);
    const ProgramResult made =
        RunProgram({"sigrok-cli", "-I",
                    "binary:numchannels=1:samplerate=" + std::to_string(static_cast<int>(samplerate)), "-i",
                    bin, "-o", sr});
    ASSERT_EQ(made.exitCode, 0) << made.err;

    cli::ImportCommand command;
    command.from = cli::ImportCommand::From::Sigrok;
    command.file = sr;
    command.channel = "0";
    command.output = TempPath("sigrok.cap");
    std::string out, err;
    ASSERT_EQ(Import(command, out, err), 0) << err;
    EXPECT_EQ(out, "imported 10 bytes into " + command.output + "\n");
    std::uint32_t baud = 0;
    const auto bytes = ReadBack(command.output, baud);
    EXPECT_EQ(baud, 9600u);
    ASSERT_EQ(bytes.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bytes[i].value, sent[i].second);
        // Within one sample of the start bit's first edge.
        EXPECT_NEAR(bytes[i].ms, sent[i].first * 1000.0 / 9600.0, 1000.0 / samplerate + 0.001);
    }

    struct Bad {
        const char* what;
        std::string file, channel, program, error;
    };
    const Bad bads[] = {
        {"not a recording", bin, "0", "sigrok-cli", "not a sigrok recording"},
        {"unknown channel", sr, "D7", "sigrok-cli", "no channel 'D7' (the recording has: 0)"},
        {"sigrok-cli missing", sr, "0", "/nonexistent/sigrok-cli",
         "/nonexistent/sigrok-cli not found: install the sigrok-cli package to import .sr files"},
    };
    for (const Bad& b : bads) {
        SCOPED_TRACE(b.what);
        cli::ImportCommand bad = command;
        bad.file = b.file;
        bad.channel = b.channel;
        bad.sigrokCli = b.program;
        bad.output = TempPath("bad_sigrok.cap");
        EXPECT_EQ(Import(bad, out, err), 2);
        EXPECT_EQ(err.rfind("cctalk: " + b.file + ": " + b.error, 0), 0u) << err;
        EXPECT_EQ(Lines(err).size(), 1u) << err;
        EXPECT_FALSE(Exists(bad.output));
    }
    for (const auto& path : {bin, sr, command.output}) std::remove(path.c_str());
}

}  // namespace

namespace {

// The command line reaches the import and refuses incomplete requests with exit 2.
TEST(ImportCommandLine, RunsFromTheCctalkCommandLineAndRefusesWhatIsMissing) {
    const std::string csv = capturetest::TempPath("cli.csv"), cap = capturetest::TempPath("cli.cap");
    std::ofstream(csv) << "start_time,data\n0.001,0x02\n";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string firstLine;
    };
    const Case cases[] = {
        {{"import", "--from", "saleae", csv, "--output", cap}, 0, "imported 1 bytes into " + cap},
        {{"import", csv, "--output", cap}, 2, "cctalk: import: --from sigrok or --from saleae is needed"},
        {{"import", "--from", "saleae", csv}, 2, "cctalk: import: --output FILE.cap is needed"},
        {{"import", "--from", "sigrok", csv, "--output", cap},
         2,
         "cctalk: import --from sigrok: --channel NAME is needed"},
        {{"import", "--from", "vcd", csv, "--output", cap},
         2,
         "cctalk: --from takes sigrok or saleae, not 'vcd'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLine);
        std::ostringstream out, err;
        EXPECT_EQ(cli::RunCli(c.args, out, err), c.exitCode);
        const std::string text = c.exitCode == 0 ? out.str() : err.str();
        EXPECT_EQ(text.substr(0, text.find('\n')), c.firstLine);
        EXPECT_EQ(capturetest::Exists(cap), c.exitCode == 0);
        std::remove(cap.c_str());
    }
    std::remove(csv.c_str());
}

}  // namespace
