// Encrypted devices as a user meets them: cctalk against a cctalk-vbus process holding a bill
// validator with packet encryption (code 123456) and a hopper with DES command encryption.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "vbus/VbusProcess.h"

namespace {

using testsupport::ProgramRun;
using testsupport::RunProgram;

// Runs the cctalk program against a virtual bus with two encrypted devices and checks exit codes
// and printed text. gtest builds a new fixture for each test, so each gets its own folder and bus
// process, and a code switched in one test cannot leak into another. Within a test the bus
// outlives the separate cctalk runs, so what one run changes in a device is there for the next.
class EncryptedBus : public ::testing::Test {
protected:
    // The bus is already constructed as a member by now; a fatal failure here makes gtest skip the
    // test body, so no verb runs against a bus that did not start.
    void SetUp() override { ASSERT_TRUE(bus.started()) << bus.error(); }
    // Takes the arguments by value because it puts the port in front of them, ahead of the other
    // global options and the verb.
    ProgramRun run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--port", bus.link()});
        return RunProgram(args);
    }
    // Must stay declared before the bus: members are built in this order and destroyed in reverse,
    // so the folder exists when the link path is formed and outlasts the process using it.
    testsupport::TempFolder folder;
    vbus::VbusProcess bus{CCTALK_VBUS,
                          {"--quiet", "--only", "--device", "bill:40:crc16:bnv=123456", "--device",
                           "hopper:3:des", "--link", folder.path() + "/bus"}};
};

TEST_F(EncryptedBus, ScanNamesBothKindsOfEncryption) {
    const ProgramRun r = run({"scan", "--sweep", "--format", "json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The bill validator says only what it expects: who it is needs its code.
    EXPECT_NE(r.out.find("{\"address\":3,\"checksum\":\"sum8\",\"category\":\"Payout\""), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"encryption\":{\"protocol\":\"none\",\"command\":\"DES\"}"), std::string::npos);
    EXPECT_NE(r.out.find("{\"address\":40,\"checksum\":\"crc16\",\"category\":null"), std::string::npos);
    EXPECT_NE(r.out.find("\"encryption\":{\"protocol\":\"ccTalk 1.2\",\"command\":\"none\"}"),
              std::string::npos);
}

// Three cases at one address: the right code gives full details, no code still names the kind of
// encryption, and a wrong code yields only an error.
TEST_F(EncryptedBus, InfoWithTheCodeAndWithout) {
    ProgramRun r = run({"--crc16", "--bnv", "123456", "info", "40", "--format", "json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"category\":\"Bill Validator\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"encryption\":{\"protocol\":\"ccTalk 1.2\",\"command\":\"none\"}"),
              std::string::npos);

    // Exit 1 still comes with a line on stdout, so output and failure are checked separately.
    r = run({"--crc16", "info", "40"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "encryption: packet encryption ccTalk 1.2 (six-digit code), no command encryption\n");
    EXPECT_EQ(
        r.err,
        "cctalk: address 40 uses packet encryption and does not answer in clear: give its six-digit code "
        "with --crc16 --bnv CODE\n");

    // One digit off the device's 123456. The code is well formed, so it passes the option check
    // and fails only at the device, with exit 1 rather than 2.
    r = run({"--crc16", "--bnv", "123457", "info", "40"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "cctalk: address 40: no valid reply: a wrong encryption code?\n");
    // A raw send must give the same hint as info does.
    r = run({"--crc16", "--bnv", "123457", "send", "40", "254"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "cctalk: address 40: no valid reply: a wrong encryption code?\n");
}

TEST_F(EncryptedBus, TheDesHopperShowsItsStatusButIsNotPaidOut) {
    ProgramRun r = run({"payout", "3", "2"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "cctalk: hopper 3 uses DES command encryption: paying out needs the maker's key; this tool can "
              "read its status but cannot dispense\n");
    // The refusal concerns paying out only; reading the same hopper still succeeds without a key.
    r = run({"info", "3"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("encryption: no packet encryption, DES command encryption\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("encryption enabled"), std::string::npos);
}

TEST_F(EncryptedBus, SwitchedCodeIsTheOneThatWorks) {
    ProgramRun r = run({"--crc16", "--bnv", "123456", "encryption", "40", "--switch", "654321"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "address 40: switched to the new encryption code; it answers with it\n");
    // Neither code shows anywhere.
    EXPECT_EQ(r.out.find("654321"), std::string::npos);
    r = run({"--crc16", "--bnv", "654321", "selfcheck", "40"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The old code must now fail like any wrong one, which shows that the switch replaced it
    // rather than adding a second.
    r = run({"--crc16", "--bnv", "123456", "selfcheck", "40"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "cctalk: address 40: no valid reply: a wrong encryption code?\n");
}

TEST_F(EncryptedBus, DoctorCallsItEncryptedAndNamesTheOption) {
    const ProgramRun r = run({"doctor", "--format", "json"});
    EXPECT_NE(r.out.find("\"name\":\"encryption\",\"verdict\":\"warn\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("address 40: encrypted (protocol level)"), std::string::npos);
    EXPECT_NE(r.out.find("cctalk --crc16 --bnv CODE info 40"), std::string::npos);
    // A device that gives no readable answer in clear must not be reported as two devices
    // clashing.
    EXPECT_EQ(r.out.find("Two devices share address 40"), std::string::npos);
}

// Uses no fixture and passes no port: these mistakes are in the options themselves, and exit 2
// sets them apart from the exit 1 of a device that fails to answer.
TEST(EncryptionOptions, BadCodesAreOneLineAndExit2) {
    // Each case breaks one rule: 12345 is too short, 12a456 has the right length but a letter,
    // 123456 is valid but lacks its companion option, and 1234567 is too long beside a valid
    // current code.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--crc16", "--bnv", "12345", "info", "40"},
         "cctalk: --bnv: an encryption code is six digits, each 0 to 9; this one has fewer digits\n"},
        {{"--crc16", "--bnv", "12a456", "info", "40"},
         "cctalk: --bnv: an encryption code is six digits, each 0 to 9; this one holds a character that is "
         "not "
         "a digit\n"},
        {{"--bnv", "123456", "info", "40"},
         "cctalk: --bnv needs --crc16: packet encryption is spoken in the CRC-16 form only, not the 8-bit "
         "sum\n"},
        {{"--crc16", "--bnv", "123456", "encryption", "40", "--switch", "1234567"},
         "cctalk: --switch takes a six-digit code: an encryption code is six digits, each 0 to 9; this one "
         "has "
         "more digits\n"},
    };
    for (const auto& [args, first] : cases) {
        const ProgramRun r = RunProgram(args);
        EXPECT_EQ(r.exitCode, 2);
        // Compares the first line with its newline. Without any newline, npos + 1 wraps to 0, the
        // substring is empty and the check fails.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), first);
        // The usage text must start right after that newline, so the message is exactly one line.
        EXPECT_EQ(r.err.find("usage: "), r.err.find('\n') + 1) << r.err;
    }
}

}  // namespace
