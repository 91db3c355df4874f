#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cctalk/Commands.h"
#include "cctalk/Crc16.h"
#include "cctalk/EncryptingLine.h"
#include "cctalk/EncryptionSupport.h"
#include "cctalk/Transact.h"
#include "serial/FakeLine.h"

namespace cctalk {
namespace {

using Bytes = std::vector<std::uint8_t>;
using serial::FakeLine;

EncryptionCode Code(const char* digits) {
    return EncryptionCode::parse(digits).value();
}

Bytes Sealed(std::uint8_t destination, std::uint8_t header, const Bytes& data = {}) {
    TCcFrame f = MakeRequest(destination, header, data.data(), data.size());
    SealFrame(f, ChecksumForm::Crc16);
    return Bytes(f.Bytes.begin(), f.Bytes.begin() + f.Count + 1);
}

// A bill validator at 40 that speaks only in cipher with its code, except 111, which it answers in
// clear; 137 switches its code once the ACK is out. It can also be told to answer in clear.
struct EncryptedValidator {
    EncryptionCode code = Code("123456");
    bool answerInClear = false;
    std::vector<Bytes> heardClear;

    Bytes operator()(const Bytes& wire) {
        if (wire[0] != 40) return {};
        if (FrameCrc16Holds(wire.data(), wire.size() - 1) && wire[3] == 111) {
            heardClear.push_back(wire);
            return Sealed(1, 0, {1, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        }
        Bytes frame = wire;
        DecryptFrame(frame.data(), frame.size(), code);
        if (!FrameCrc16Holds(frame.data(), frame.size() - 1)) return {};
        heardClear.push_back(frame);
        Bytes reply = frame[3] == 246 ? Sealed(1, 0, {'A', 'C', 'M', 'E'}) : Sealed(1, 0);
        if (!answerInClear) EncryptFrame(reply.data(), reply.size(), code);
        if (frame[3] == 137) code = EncryptionCode::fromBcd(frame.data() + 4).value();
        return reply;
    }
};

class EncryptingLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sio.SioReset(port, 1024, 1024), 0);
        fake().setFramePeer([this](const Bytes& frame) { return device(frame); });
    }
    EncryptingLine& line() { return *AsEncryptingLine(sio.line(port)); }
    FakeLine& fake() { return static_cast<FakeLine&>(line().inner()); }
    TCcFrame run(std::uint8_t header, const Bytes& data = {}) {
        TCcFrame reply;
        Transact(link, MakeRequest(40, header, data.data(), data.size()), reply);
        return reply;
    }

    EncryptedValidator device;
    serial::Sio sio{EncryptingLineFactory(serial::FakeLineFactory(), Code("123456"))};
    std::uint8_t port = 0;
    Link link{sio, port, ChecksumForm::Crc16};
};

TEST_F(EncryptingLineTest, FramesLeaveEncryptedAndRepliesComeBackInClear) {
    EXPECT_EQ(CmdSimplePoll(link, 40), lsAck);
    // The wire holds the poll as the standard's example enciphers it.
    EXPECT_EQ(fake().sent(), (Bytes{0x28, 0x00, 0x7f, 0xc0, 0x89}));
    std::string text;
    CmdRequestManufacturerId(link, 40, text);
    EXPECT_EQ(text, "ACME");
    ASSERT_EQ(device.heardClear.size(), 2u);
    EXPECT_EQ(device.heardClear[1], (Bytes{0x28, 0x00, 0xbe, 0xf6, 0xa0}));
}

TEST_F(EncryptingLineTest, AWrongCodeGivesNoValidReply) {
    line().setCode(Code("654321"));
    const TCcFrame reply = run(254);
    // The echo still checks (it is deciphered with the same wrong code); the device stays silent.
    EXPECT_EQ(reply.Status & lsNoEcho, 0);
    EXPECT_NE(reply.Status & lsTimeout, 0);
    EXPECT_EQ(reply.Count, 0);
    EXPECT_TRUE(device.heardClear.empty());
}

TEST_F(EncryptingLineTest, EncryptionSupportGoesInClearAndEachReplyIsJudgedOnItsOwn) {
    const TCcFrame support =
        run(111, Bytes(kEncryptionSupportRequest.begin(), kEncryptionSupportRequest.end()));
    ASSERT_EQ(support.Status, lsAck);
    const auto s = DecodeEncryptionSupport(support.Bytes.data() + 4, support.Bytes[1]);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->protocolName(), "ccTalk 1.2");
    EXPECT_EQ(fake().sent(),
              Sealed(40, 111, Bytes(kEncryptionSupportRequest.begin(), kEncryptionSupportRequest.end())));

    device.answerInClear = true;
    EXPECT_EQ(run(254).Status, lsAck);
    device.answerInClear = false;
    EXPECT_EQ(run(254).Status, lsAck);
}

TEST_F(EncryptingLineTest, AfterSwitchingTheCodeTheHostFollows) {
    const auto next = Code("987654");
    const auto bcd = next.bcd();
    ASSERT_EQ(run(137, Bytes(bcd.begin(), bcd.end())).Status, lsAck);
    EXPECT_NE(run(254).Status & lsTimeout, 0);  // still the old code: the device no longer follows
    line().setCode(next);
    EXPECT_EQ(run(254).Status, lsAck);
}

TEST_F(EncryptingLineTest, AnswersToAnAddressPollPassUnchanged) {
    // The bare address bytes carry no length byte: held for a frame, they would never be released.
    fake().setFramePeer([](const Bytes& frame) { return frame[0] == 0 ? Bytes{40, 3} : Bytes{}; });
    link.collectQuiet = {3, 10};
    AnswerBuffer answers{};
    CmdAdressPoll(link, answers);
    EXPECT_EQ(answers[0], 40);
    EXPECT_EQ(answers[1], 3);
}

// A caller's frame whose length byte disagrees with the bytes it writes still goes out enciphered,
// and its echo still checks, as it would on a plain line.
TEST_F(EncryptingLineTest, AFrameWithAWrongLengthByteStillGoesOutAndEchoes) {
    struct Case {
        const char* name;
        std::uint8_t lengthByte;
        std::size_t dataBytes;
        std::vector<std::size_t> pieces;  // the sizes it goes out in
    };
    const Case cases[] = {
        {"promises more than comes", 3, 0, {5}},
        {"promises less than comes", 0, 2, {5, 2}},
    };
    fake().setFramePeer({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().clearSent();
        TCcFrame request = MakeRequest(40, 254, Bytes(c.dataBytes, 7).data(), c.dataBytes);
        request.Bytes[1] = c.lengthByte;
        TCcFrame reply;
        Transact(link, request, reply);
        EXPECT_EQ(reply.Status & lsNoEcho, 0);
        EXPECT_NE(reply.Status & lsTimeout, 0);

        TCcFrame sealed = request;
        SealFrame(sealed, ChecksumForm::Crc16);
        Bytes expected;
        std::size_t at = 0;
        for (const std::size_t n : c.pieces) {
            Bytes piece(sealed.Bytes.begin() + at, sealed.Bytes.begin() + at + n);
            EncryptFrame(piece.data(), piece.size(), Code("123456"));
            expected.insert(expected.end(), piece.begin(), piece.end());
            at += n;
        }
        EXPECT_EQ(fake().sent(), expected);
    }
}

TEST_F(EncryptingLineTest, AFrameHeldUntilWholeIsNotReadAsEmptyReads) {
    // A long reply trickling in at 9600 baud: the reader sees it whole, not a run of empty reads
    // that would end the transaction as a timeout.
    fake().setFramePeer({});
    Bytes reply = Sealed(1, 0, Bytes(200, 0x55));
    EncryptFrame(reply.data(), reply.size(), Code("123456"));
    bool sent = false;
    fake().setBytePeer([&](FakeLine& l, std::uint8_t) {
        if (!sent && l.sent().size() == 5) l.deliver(reply, 5.0, 1.04), sent = true;
    });
    const TCcFrame r = run(254);
    EXPECT_EQ(r.Status, lsAck);
    EXPECT_EQ(r.Count, 204);
    EXPECT_EQ(r.Bytes[100], 0x55);
}

// With codes by address, as a test sequence gives them, frames to a device without one go in clear
// and its clear answers come back as they are, beside the encrypted bill validator at 40.
TEST(EncryptingLineCodes, OnlyTheAddressesWithACodeAreEnciphered) {
    EncryptedValidator bill;
    serial::Sio sio{EncryptingLineFactory(serial::FakeLineFactory(),
                                          std::map<std::uint8_t, EncryptionCode>{{40, Code("123456")}})};
    std::uint8_t port = 0;
    ASSERT_EQ(sio.SioReset(port, 1024, 1024), 0);
    auto& fake = static_cast<FakeLine&>(AsEncryptingLine(sio.line(port))->inner());
    fake.setFramePeer([&bill](const Bytes& frame) { return frame[0] == 3 ? Sealed(1, 0) : bill(frame); });
    Link link{sio, port, ChecksumForm::Crc16};
    EXPECT_EQ(CmdSimplePoll(link, 3), lsAck);
    EXPECT_EQ(fake.sent(), Sealed(3, 254));
    EXPECT_EQ(CmdSimplePoll(link, 40), lsAck);
    Bytes both = Sealed(3, 254);
    both.insert(both.end(), {0x28, 0x00, 0x7f, 0xc0, 0x89});
    EXPECT_EQ(fake.sent(), both);
}

}  // namespace
}  // namespace cctalk
