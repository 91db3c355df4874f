#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cctalk/Crc16.h"
#include "cctalk/EncryptedFrame.h"
#include "cctalk/EncryptionSupport.h"
#include "cctalk/PacketCipher.h"

namespace cctalk {
namespace {

using Bytes = std::vector<std::uint8_t>;

EncryptionCode Code(const char* digits) {
    const auto code = EncryptionCode::parse(digits);
    EXPECT_TRUE(code.has_value()) << digits;
    return code.value_or(EncryptionCode{});
}

// Frames in clear and on the wire, from an independent implementation of the 1.2 standard.
struct Vector {
    const char* name;
    const char* code;
    Bytes clear;
    Bytes wire;
};
const Vector kVectors[] = {
    {"simple poll to 40", "123456", {0x28, 0x00, 0xb6, 0xfe, 0x21}, {0x28, 0x00, 0x7f, 0xc0, 0x89}},
    {"246 to 40", "123456", {0x28, 0x00, 0xbe, 0xf6, 0xa0}, {0x28, 0x00, 0x43, 0xc0, 0x09}},
    {"reply ACME to 1",
     "123456",
     {0x01, 0x04, 0xe4, 0x00, 0x41, 0x43, 0x4d, 0x45, 0x81},
     {0x01, 0x04, 0x5e, 0x95, 0xa6, 0x2b, 0x33, 0x0c, 0x9b}},
    {"154 with 1 to 40",
     "123456",
     {0x28, 0x01, 0xbc, 0x9a, 0x01, 0x62},
     {0x28, 0x01, 0x93, 0x30, 0x2f, 0x8b}},
    {"231 with 255 255, code 987654",
     "987654",
     {0x28, 0x02, 0x5f, 0xe7, 0xff, 0xff, 0xdf},
     {0x28, 0x02, 0xc2, 0xc2, 0x67, 0xc0, 0xb0}},
    {"159, code 000001", "000001", {0x28, 0x00, 0x31, 0x9f, 0x5d}, {0x28, 0x00, 0xf5, 0xaa, 0xd5}},
};

TEST(PacketCipher, TestVectorsBothWays) {
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.name);
        ASSERT_TRUE(FrameCrc16Holds(v.clear.data(), v.clear.size() - 1));
        Bytes frame = v.clear;
        EncryptFrame(frame.data(), frame.size(), Code(v.code));
        EXPECT_EQ(frame, v.wire);
        DecryptFrame(frame.data(), frame.size(), Code(v.code));
        EXPECT_EQ(frame, v.clear);
    }
}

// The vectors cover a few lengths; the ring and the tap pattern wrap at other ones, so every length
// a frame can have goes there and back, with codes that set every mirror and flip pattern.
TEST(PacketCipher, EveryLengthRoundTripsAndIsChanged) {
    for (const char* digits : {"000000", "999999", "123456", "907153", "555555"}) {
        const EncryptionCode code = Code(digits);
        for (std::size_t n = 1; n <= 258; ++n) {
            Bytes plain(n);
            for (std::size_t i = 0; i < n; ++i) plain[i] = static_cast<std::uint8_t>(i * 37 + n);
            Bytes bytes = plain;
            EncryptBytes(bytes.data(), n, code);
            if (n >= 3) {
                EXPECT_NE(bytes, plain) << digits << " length " << n;
            }
            DecryptBytes(bytes.data(), n, code);
            ASSERT_EQ(bytes, plain) << digits << " length " << n;
        }
    }
}

TEST(EncryptionCode, ParsesOnlySixDigitsAndNeverQuotesTheText) {
    EXPECT_TRUE(EncryptionCode::parse("000000"));
    EXPECT_EQ(Code("123456").digit(0), 1);
    EXPECT_EQ(Code("123456").digit(5), 6);
    for (const char* bad :
         {"", "12345", "1234567", "12a456", " 123456", "123456\n", "-12345", "１２３４５６"}) {
        std::string why;
        EXPECT_FALSE(EncryptionCode::parse(bad, &why)) << bad;
        EXPECT_NE(why.find("six digits"), std::string::npos) << why;
        if (*bad) {
            EXPECT_EQ(why.find(bad), std::string::npos) << why;
        }
    }
}

TEST(EncryptionCode, BcdFormTravelsLowDigitFirst) {
    EXPECT_EQ(Code("123456").bcd(), (std::array<std::uint8_t, 3>{0x21, 0x43, 0x65}));
    const std::uint8_t bcd[] = {0x21, 0x43, 0x65};
    EXPECT_EQ(EncryptionCode::fromBcd(bcd), Code("123456"));
    EXPECT_EQ(EncryptionCode::fromBcd(Code("907153").bcd().data()), Code("907153"));
    for (const Bytes& bad : {Bytes{0x2a, 0x43, 0x65}, Bytes{0x21, 0xf3, 0x65}})
        EXPECT_FALSE(EncryptionCode::fromBcd(bad.data()));
}

TEST(EncryptionSupport, RepliesOf111AreNamed) {
    struct Case {
        const char* name;
        Bytes reply;
        const char* protocol;
        const char* command;
        bool makersKey;
        const char* scheme;
    };
    const Bytes zeros11(11, 0);
    auto reply = [&](Bytes head) {
        head.insert(head.end(), zeros11.begin(), zeros11.end());
        return head;
    };
    const Case cases[] = {
        {"plain device", reply({0, 0, 0, 0, 0, 0}), "none", "none", false, ""},
        {"bill validator with a code", reply({1, 0, 24, 0, 0, 0}), "ccTalk 1.2", "none", false, ""},
        {"DES hopper", reply({0, 101, 0, 64, 64, 0}), "none", "DES", true, "DES command encryption"},
        {"AES", reply({0, 102, 0, 0, 128, 0}), "none", "AES", true, "AES command encryption"},
        {"triple DES", reply({0, 103, 0, 192, 64, 0}), "none", "3DES", true, "3DES command encryption"},
        {"CMF1-1", reply({0, 11, 0, 0, 0, 0}), "none", "CMF1-1", true, "CMF1-1 hopper encryption"},
        {"CMF1-2", reply({0, 12, 0, 0, 0, 0}), "none", "CMF1-2", true, "CMF1-2 hopper encryption"},
        {"CMF1-3", reply({0, 13, 0, 0, 0, 0}), "none", "CMF1-3", true, "CMF1-3 hopper encryption"},
        {"CMF2-1", reply({0, 21, 0, 0, 0, 0}), "none", "CMF2-1", true, "CMF2-1 hopper encryption"},
        {"trusted mode", reply({1, 101, 24, 64, 64, 255}), "ccTalk 1.2", "trusted_mode", true,
         "trusted key exchange mode"},
        {"levels the standard does not list", reply({7, 55, 0, 0, 0, 0}), "level 7", "level 55", true,
         "command encryption level 55"},
        {"cut after two fields", {1, 0}, "ccTalk 1.2", "none", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = DecodeEncryptionSupport(c.reply.data(), c.reply.size());
        ASSERT_TRUE(s);
        EXPECT_EQ(s->protocolName(), c.protocol);
        EXPECT_EQ(s->commandName(), c.command);
        EXPECT_EQ(s->needsMakersKey(), c.makersKey);
        EXPECT_EQ(s->makersKeyScheme(), c.scheme);
        EXPECT_EQ(s->complete, c.reply.size() == 17);
    }
    EXPECT_FALSE(DecodeEncryptionSupport(Bytes{1}.data(), 1));
    EXPECT_EQ(DecodeEncryptionSupport(reply({1, 0, 24, 0, 0, 0}).data(), 17)->words(),
              "packet encryption ccTalk 1.2 (six-digit code), no command encryption");
    EXPECT_EQ(DecodeEncryptionSupport(reply({0, 101, 0, 64, 64, 0}).data(), 17)->words(),
              "no packet encryption, DES command encryption");
}

TEST(EncryptionSupport, KeyBytesOfTrustedModeGiveTheCode) {
    Bytes r{1, 0, 24, 0, 0, 255, 0x21, 0x43, 0x65};
    r.resize(17, 0);
    EXPECT_EQ(DecodeEncryptionSupport(r.data(), r.size())->reportedCode, Code("123456"));
    r[6] = r[7] = r[8] = 0;
    EXPECT_FALSE(DecodeEncryptionSupport(r.data(), r.size())->reportedCode);
    r[6] = 0xAB;  // not BCD
    EXPECT_FALSE(DecodeEncryptionSupport(r.data(), r.size())->reportedCode);
}

TEST(HopperCipherFlags, ThirdRegisterOf163) {
    EXPECT_TRUE(HopperCipherFlagsOf(0x10).encryptionEnabled);
    EXPECT_FALSE(HopperCipherFlagsOf(0x10).incorrectCipherKey);
    EXPECT_TRUE(HopperCipherFlagsOf(0x08).incorrectCipherKey);
    EXPECT_FALSE(HopperCipherFlagsOf(0x08).encryptionEnabled);
    const HopperCipherFlags none = HopperCipherFlagsOf(0xE7);
    EXPECT_FALSE(none.encryptionEnabled || none.incorrectCipherKey);
}

// A captured exchange with a bill validator at 40 speaking code 123456, seen by a listener.
class EncryptedCapture : public ::testing::Test {
protected:
    const Bytes poll = kVectors[0].wire;
    const Bytes ident = kVectors[2].wire;
    const Bytes clearPoll = kVectors[0].clear;
    const EncryptionCode code = Code("123456");
};

TEST_F(EncryptedCapture, WithTheCodeEachFrameDecrypts) {
    const CipherJudgement j = JudgeCrc16Frame(ident.data(), ident.size(), &code, 1);
    EXPECT_EQ(j.verdict, CipherVerdict::Decrypted);
    EXPECT_EQ(j.clear, kVectors[2].clear);
    EXPECT_EQ(JudgeCrc16Frame(clearPoll.data(), clearPoll.size(), &code, 0).verdict, CipherVerdict::Clear);
    const EncryptionCode wrong = Code("123457");
    EXPECT_EQ(JudgeCrc16Frame(ident.data(), ident.size(), &wrong, 1).verdict, CipherVerdict::BadChecksum);
    EXPECT_EQ(JudgeCrc16Frame(ident.data(), ident.size(), &wrong, 3).verdict, CipherVerdict::Encrypted);
}

TEST_F(EncryptedCapture, WithoutACodeARunAtOneAddressReadsEncrypted) {
    // Requests to 40 and their replies all count for 40; a device at 3 in clear is apart.
    struct Heard {
        std::uint8_t address;
        Bytes frame;
        CipherVerdict verdict;
    };
    Bytes clearAt3 = {0x03, 0x00, 0x00, 0xfe, 0x00};
    const std::uint16_t crc = FrameCrc16(clearAt3.data(), 4);
    clearAt3[2] = crc & 0xFF;
    clearAt3[4] = crc >> 8;
    const Heard stream[] = {
        {40, poll, CipherVerdict::BadChecksum},
        {3, clearAt3, CipherVerdict::Clear},
        {40, ident, CipherVerdict::BadChecksum},
        {40, poll, CipherVerdict::Encrypted},
        {40, ident, CipherVerdict::Encrypted},
        {40, clearPoll, CipherVerdict::Clear},  // a clear frame starts again
        {40, poll, CipherVerdict::BadChecksum},
        {40, {0x28, 0x05, 0x01}, CipherVerdict::BadShape},
    };
    EncryptedStreak streak;
    for (const Heard& h : stream) {
        const int repeats = streak.record(h.address, h.frame.data(), h.frame.size());
        EXPECT_EQ(JudgeCrc16Frame(h.frame.data(), h.frame.size(), nullptr, repeats).verdict, h.verdict)
            << "frame " << (&h - stream);
    }
}

}  // namespace
}  // namespace cctalk
