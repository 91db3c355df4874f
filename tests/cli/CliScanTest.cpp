// cctalk scan: its options, its table and JSON, its exit codes on the fake line.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/CliRun.h"
#include "cli/CliScan.h"
#include "serial/FakeLine.h"
#include "vbus/Bus.h"

namespace cli {
namespace {

using cctalk::ChecksumForm;
using Forms = std::vector<ChecksumForm>;

CliCommand Parsed(const std::vector<std::string>& args) {
    const ParseResult result = ParseCommandLine(args);
    EXPECT_TRUE(result.ok) << result.error;
    return result.command;
}

TEST(CliScanOptions, FormsWaitsAndFormatFromTheCommandLine) {
    const CliCommand plain = Parsed({"scan"});
    EXPECT_EQ(plain.kind, CliCommand::Kind::Scan);
    const cctalk::ScanSettings defaults = ScanSettingsOf(plain);
    EXPECT_EQ(defaults.pollForms, Forms{ChecksumForm::Sum8});
    EXPECT_EQ(defaults.sweepForms, (Forms{ChecksumForm::Sum8, ChecksumForm::Crc16}));
    EXPECT_FALSE(defaults.sweep);
    EXPECT_EQ(defaults.sweepTimeoutMs, cctalk::kDefaultSweepTimeoutMs);
    EXPECT_FALSE(plain.json);

    const CliCommand crc = Parsed({"--crc16", "scan", "--sweep", "--timeout-ms", "25", "--format", "json"});
    const cctalk::ScanSettings crcSettings = ScanSettingsOf(crc);
    EXPECT_EQ(crcSettings.pollForms, Forms{ChecksumForm::Crc16});
    EXPECT_EQ(crcSettings.sweepForms, Forms{ChecksumForm::Crc16});
    EXPECT_TRUE(crcSettings.sweep);
    EXPECT_EQ(crcSettings.sweepTimeoutMs, 25);
    EXPECT_TRUE(crc.json);

    EXPECT_EQ(ScanSettingsOf(Parsed({"scan", "--both"})).pollForms,
              (Forms{ChecksumForm::Sum8, ChecksumForm::Crc16}));
    EXPECT_TRUE(Parsed({"send", "40", "254", "--crc16"}).crc16);
    EXPECT_TRUE(Parsed({"latency", "40", "--crc16"}).crc16);
}

TEST(CliScanOptions, BadValuesAndMisplacedOptionsAreRefused) {
    const std::vector<std::vector<std::string>> cases = {
        {"scan", "--timeout-ms", "0"},
        {"scan", "--timeout-ms", "1001"},
        {"scan", "--timeout-ms", "ten"},
        {"scan", "--timeout-ms"},
        {"scan", "--format", "xml"},
        {"scan", "--crc16", "--both"},
        {"scan", "40"},
        {"send", "40", "254", "--both"},
        {"latency", "40", "--sweep"},
        {"send", "2", "254", "--format", "json"},
        {"ports", "--crc16"},
    };
    for (const auto& args : cases) {
        const ParseResult result = ParseCommandLine(args);
        EXPECT_FALSE(result.ok) << args.back();
        EXPECT_FALSE(result.error.empty());
    }
    EXPECT_NE(ParseCommandLine({"scan", "--format", "xml"}).error.find("'xml'"), std::string::npos);
}

cctalk::DeviceIdentity Coin() {
    cctalk::DeviceIdentity d;
    d.address = 10;
    d.category = "Coin Acceptor";
    d.manufacturer = "VBS";
    d.product = "VB-COIN6";
    d.buildCode = "VB01";
    d.serial = 655361;
    d.softwareRevision = "1.0.0";
    d.commsRevision = std::array<std::uint8_t, 3>{1, 4, 2};
    return d;
}

// A device that answers only its address, in the 16-bit form, and whose product code holds bytes
// no terminal or JSON reader should get raw.
cctalk::DeviceIdentity Odd() {
    cctalk::DeviceIdentity d;
    d.address = 200;
    d.checksum = ChecksumForm::Crc16;
    d.product = std::string("A\"\\\x01\xE9", 5);
    return d;
}

TEST(CliScanOutput, TableAlignsEveryColumnAndShowsMissingFieldsAsDashes) {
    EXPECT_EQ(
        ScanTable({Coin(), Odd()}),
        "ADDRESS  CHECKSUM  CATEGORY       MANUFACTURER  PRODUCT         BUILD  SERIAL  SOFTWARE  COMMS\n"
        "10       sum8      Coin Acceptor  VBS           VB-COIN6        VB01   655361  1.0.0     1.4.2\n"
        "200      crc16     -              -             A\"\\x5C\\x01\\xE9  -      -       -         -\n");
}

TEST(CliScanOutput, JsonNamesEveryFieldWithNullForMissingOnes) {
    cctalk::ScanResult result;
    result.devices = {Coin(), Odd()};
    result.devices[1].encryption = cctalk::EncryptionSupport{};
    result.devices[1].encryption->protocolLevel = 1;
    result.swept = true;
    EXPECT_EQ(
        ScanJson(result, 1.5),
        "{\"devices\":["
        "{\"address\":10,\"checksum\":\"sum8\",\"category\":\"Coin Acceptor\",\"manufacturer\":\"VBS\","
        "\"product\":\"VB-COIN6\",\"build_code\":\"VB01\",\"serial\":655361,\"software_revision\":\"1.0.0\","
        "\"comms_revision\":\"1.4.2\",\"encryption\":{\"protocol\":\"none\",\"command\":\"none\"}},"
        "{\"address\":200,\"checksum\":\"crc16\",\"category\":null,\"manufacturer\":null,"
        "\"product\":\"A\\\"\\\\\\u0001\\u00E9\",\"build_code\":null,\"serial\":null,"
        "\"software_revision\":null,\"comms_revision\":null,"
        "\"encryption\":{\"protocol\":\"ccTalk 1.2\",\"command\":\"none\"}}"
        "],\"swept\":true,\"seconds\":1.500}\n");
}

class ScanOnFakeLine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(OpenPort(sio, port, 5));
        fake().setFramePeer([this](const std::vector<std::uint8_t>& frame) { return bus.answer(frame, 0); });
    }
    serial::FakeLine& fake() { return *static_cast<serial::FakeLine*>(sio.line(port)); }
    int scan(const std::vector<std::string>& args) {
        out.str("");
        err.str("");
        return RunScan(link, Parsed(args), out, err);
    }

    serial::Sio sio{serial::FakeLineFactory()};
    std::uint8_t port = 0;
    cctalk::Link link{sio, port};
    vbus::Bus bus{1};
    std::ostringstream out, err;
};

TEST_F(ScanOnFakeLine, ExitCodesForFoundNoneAndALostLine) {
    EXPECT_EQ(scan({"scan", "--crc16"}), 1);
    EXPECT_EQ(out.str().rfind("0 devices found in ", 0), 0u) << out.str();
    EXPECT_NE(out.str().find("(swept)"), std::string::npos);

    auto bill = vbus::MakeDevice("bill", 41, 1);
    bill->setCrc16(true);
    bus.add(std::move(bill));
    EXPECT_EQ(scan({"scan", "--crc16", "--format", "json"}), 0);
    EXPECT_EQ(out.str().rfind(
                  "{\"devices\":[{\"address\":41,\"checksum\":\"crc16\",\"category\":\"Bill Validator\"", 0),
              0u)
        << out.str();
    EXPECT_TRUE(err.str().empty());

    fake().setEcho(false);
    fake().setFramePeer([](const std::vector<std::uint8_t>&) { return std::vector<std::uint8_t>{}; });
    EXPECT_EQ(scan({"scan", "--port", "COM3"}), 2);
    EXPECT_EQ(out.str().rfind("0 devices found in ", 0), 0u) << out.str();
    EXPECT_EQ(err.str(), "cctalk: port COM3 stopped echoing during the scan; the scan ended early\n");
}

}  // namespace
}  // namespace cli
