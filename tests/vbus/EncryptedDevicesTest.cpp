// The virtual devices with encryption, called as functions: a bill validator with packet
// encryption and a hopper with DES command encryption, made the way the command line and a
// profile make them.
#include <gtest/gtest.h>

#include "cctalk/PacketCipher.h"
#include "tests/vbus/VbusTestSupport.h"
#include "vbus/Bus.h"
#include "vbus/LineEngine.h"
#include "vbus/Options.h"
#include "vbus/Profile.h"

namespace vbus {
namespace {

using cctalk::EncryptionCode;

Bytes Deciphered(Bytes frame, const EncryptionCode& code) {
    cctalk::DecryptFrame(frame.data(), frame.size(), code);
    return frame;
}

class EncryptedDevices : public ::testing::Test {
protected:
    void SetUp() override {
        Options o;
        ASSERT_EQ(
            ParseOptions({"--only", "--device", "bill:40:crc16:bnv=123456", "--device", "hopper:3:des"}, o),
            std::nullopt);
        ASSERT_EQ(BuildBus(o, bus), std::nullopt);
    }
    Bus bus;
};

TEST_F(EncryptedDevices, ABillValidatorAnswersOnlyItsCodeAnd111InClear) {
    DeviceModel& bill = *bus.deviceAt(40);
    const EncryptionCode code = *EncryptionCode::parse("123456");
    // A simple poll enciphered with 123456, as an independent implementation puts it on the wire.
    const Bytes poll{0x28, 0x00, 0x7f, 0xc0, 0x89};
    const Bytes ack = BuildCrc16Frame(1, 0);
    EXPECT_EQ(Deciphered(bill.reply(poll, 0), code), ack);
    EXPECT_NE(bill.reply(poll, 0), ack);  // the answer travels enciphered
    EXPECT_EQ(bill.reply(BuildCrc16Frame(40, 254), 0), Bytes{});

    const Bytes support = bill.reply(BuildCrc16Frame(40, 111, Bytes{170, 85, 0, 0, 85, 170}), 0);
    Bytes expected(17, 0);
    expected[0] = 1;   // the 1.2 packet standard
    expected[2] = 24;  // bits of its key
    EXPECT_EQ(support, BuildCrc16Frame(1, 0, expected));

    // 137 answers under the old code, then only the new one works, until a power cycle brings
    // back the code stored last (136 stores the one in use).
    const EncryptionCode next = *EncryptionCode::parse("654321");
    auto under = [](Bytes clear, const EncryptionCode& c) {
        cctalk::EncryptFrame(clear.data(), clear.size(), c);
        return clear;
    };
    EXPECT_EQ(Deciphered(bill.reply(under(BuildCrc16Frame(40, 137, next.bcd()), code), 0), code), ack);
    EXPECT_EQ(bill.reply(poll, 0), Bytes{});
    EXPECT_EQ(Deciphered(bill.reply(under(BuildCrc16Frame(40, 254), next), 0), next), ack);
    bill.powerUp(0);
    EXPECT_EQ(Deciphered(bill.reply(poll, 0), code), ack);
    bill.reply(under(BuildCrc16Frame(40, 137, next.bcd()), code), 0);
    EXPECT_EQ(Deciphered(bill.reply(under(BuildCrc16Frame(40, 136), next), 0), next), ack);
    bill.powerUp(0);
    EXPECT_EQ(Deciphered(bill.reply(under(BuildCrc16Frame(40, 254), next), 0), next), ack);
}

TEST_F(EncryptedDevices, TheLineEngineHandsEncipheredFramesToTheirDevice) {
    LineEngine engine(bus, LineSettings{9600, false});
    std::vector<std::string> log;
    engine.setLog([&](double, const std::string& line) { log.push_back(line); });
    const Bytes poll{0x28, 0x00, 0x7f, 0xc0, 0x89};
    engine.hostBytes(poll, 0);
    const Bytes heard = engine.takeDue(1e9);
    ASSERT_EQ(heard.size(), poll.size() + 5u);
    EXPECT_EQ(Deciphered(Bytes(heard.begin() + 5, heard.end()), *EncryptionCode::parse("123456")),
              BuildCrc16Frame(1, 0));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("<- (enciphered) 40 0 182 254 33 ->", 0), 0u) << log.back();
}

TEST_F(EncryptedDevices, ADesHopperSaysSoAndNeverDispenses) {
    DeviceModel& hopper = *bus.deviceAt(3);
    Bytes expected(17, 0);
    expected[1] = 101;               // DES
    expected[3] = expected[4] = 64;  // key and block bits
    EXPECT_EQ(hopper.reply(test::Req(3, 111, {170, 85, 0, 0, 85, 170}), 0), test::Ack(3, expected));
    hopper.reply(test::Req(3, 164, {165}), 0);
    EXPECT_EQ(hopper.reply(test::Req(3, 167, {0, 0, 0, 0, 0, 0, 0, 0, 1}), 0), Bytes{});
    const Bytes flags = hopper.reply(test::Req(3, 163), 0);
    ASSERT_EQ(flags.size(), 5u + 3u);
    EXPECT_EQ(flags[6] & 0x10, 0x10);  // "encryption enabled"
}

TEST(EncryptedDeviceOptions, CodesAreCheckedWhereTheyAreGivenAndNeverQuoted) {
    for (const auto& [device, why] : std::vector<std::pair<std::string, std::string>>{
             {"bill:40:bnv=123456", "bnv=CODE needs crc16"},
             {"bill:40:crc16:bnv=12345", "bnv=CODE: an encryption code is six digits"}}) {
        Options o;
        const auto error = ParseOptions({"--device", device}, o);
        ASSERT_TRUE(error.has_value()) << device;
        EXPECT_NE(error->find(why), std::string::npos) << *error;
        EXPECT_EQ(error->find("12345"), std::string::npos) << *error;
    }
    std::string error;
    const auto profile = ParseProfile(
        "devices:\n  - {kind: bill, address: 40, checksum: crc16, bnv: 123456}\n", "p.yaml", error);
    ASSERT_TRUE(profile) << error;
    EXPECT_TRUE(profile->devices[0].bnv.has_value());
    EXPECT_EQ(ParseProfile("devices:\n  - {kind: bill, address: 40, bnv: 123456}\n", "p.yaml", error),
              std::nullopt);
    EXPECT_EQ(error, "p.yaml:2:36: bnv needs checksum: crc16 (packet encryption is CRC-16 only)");
}

}  // namespace
}  // namespace vbus
