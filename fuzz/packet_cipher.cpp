// The packet cipher, the encrypted-frame verdict and the encrypting line on any bytes: decrypting
// what was encrypted gives it back for every code and length, a verdict always describes the
// frame it was given, and a transaction through the encrypting line puts on the wire exactly the
// request enciphered, whatever the line answers.
#include <string>

#include "cctalk/Crc16.h"
#include "cctalk/EncryptedFrame.h"
#include "cctalk/EncryptingLine.h"
#include "cctalk/EncryptionSupport.h"
#include "cctalk/PacketCipher.h"
#include "cctalk/Transact.h"
#include "fuzz/FuzzCheck.h"
#include "serial/FakeLine.h"

namespace {

cctalk::EncryptionCode ConsumeCode(FuzzedDataProvider& input) {
    std::string digits;
    for (int i = 0; i < 6; ++i) digits.push_back(static_cast<char>('0' + input.ConsumeIntegralInRange(0, 9)));
    return *cctalk::EncryptionCode::parse(digits);
}

bool SixDigits(const std::string& text) {
    if (text.size() != 6) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

void ThroughTheLine(FuzzedDataProvider& input, const cctalk::EncryptionCode& code) {
    serial::Sio sio(cctalk::EncryptingLineFactory(serial::FakeLineFactory(), code));
    if (sio.SioReset(0, 1024, 1024) != 0) return;
    auto& line = static_cast<serial::FakeLine&>(cctalk::AsEncryptingLine(sio.line(0))->inner());
    line.setEcho(input.ConsumeBool());
    const std::uint8_t header = input.ConsumeBool()
                                    ? input.PickValueInArray<std::uint8_t>({111, 252, 253, 254})
                                    : input.ConsumeIntegral<std::uint8_t>();
    const auto payload = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 255));
    const cctalk::TCcFrame request =
        cctalk::MakeRequest(input.ConsumeIntegral<std::uint8_t>(), header, payload.data(), payload.size());
    const auto answer = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 600));
    const double gapMs = input.ConsumeFloatingPointInRange(0.0, 30.0);
    std::size_t written = 0;
    line.setBytePeer([&](serial::FakeLine& l, std::uint8_t) {
        if (++written == request.Count + 1u) l.deliver(answer, 1.0, gapMs);
    });

    const std::uint8_t port = 0;
    cctalk::Link link{sio, port, cctalk::ChecksumForm::Crc16};
    cctalk::TCcFrame reply;
    cctalk::Transact(link, request, reply);

    cctalk::TCcFrame sealed = request;
    cctalk::SealFrame(sealed, cctalk::ChecksumForm::Crc16);
    std::vector<std::uint8_t> expected(sealed.Bytes.begin(), sealed.Bytes.begin() + sealed.Count + 1);
    if (header != 111) cctalk::EncryptFrame(expected.data(), expected.size(), code);
    FUZZ_CHECK(line.sent() == expected);
    FUZZ_CHECK(reply.Count <= 261);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const cctalk::EncryptionCode code = ConsumeCode(input);
    const int mode = input.ConsumeIntegralInRange(0, 3);

    if (mode == 0) {
        ThroughTheLine(input, code);
        return 0;
    }
    if (mode == 1) {
        const std::string text = input.ConsumeRemainingBytesAsString();
        std::string why;
        const auto parsed = cctalk::EncryptionCode::parse(text, &why);
        FUZZ_CHECK(parsed.has_value() == SixDigits(text));
        FUZZ_CHECK(parsed.has_value() == why.empty());
        if (parsed) FUZZ_CHECK(cctalk::EncryptionCode::fromBcd(parsed->bcd().data()) == parsed);
        if (const auto s = cctalk::DecodeEncryptionSupport(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                           text.size()))
            FUZZ_CHECK(!s->commandName().empty() && !s->protocolName().empty() && !s->words().empty());
        return 0;
    }

    const int repeats = input.ConsumeIntegralInRange(0, 5);
    const bool withCode = input.ConsumeBool();
    const std::vector<std::uint8_t> original = input.ConsumeRemainingBytes<std::uint8_t>();

    std::vector<std::uint8_t> bytes = original;
    cctalk::EncryptBytes(bytes.data(), bytes.size(), code);
    cctalk::DecryptBytes(bytes.data(), bytes.size(), code);
    FUZZ_CHECK(bytes == original);
    cctalk::EncryptFrame(bytes.data(), bytes.size(), code);
    FUZZ_CHECK(bytes.size() < 2 || (bytes[0] == original[0] && bytes[1] == original[1]));
    cctalk::DecryptFrame(bytes.data(), bytes.size(), code);
    FUZZ_CHECK(bytes == original);

    const cctalk::CipherJudgement j =
        cctalk::JudgeCrc16Frame(original.data(), original.size(), withCode ? &code : nullptr, repeats);
    const bool fits = original.size() >= 5 && original.size() == original[1] + 5u;
    FUZZ_CHECK((j.verdict == cctalk::CipherVerdict::BadShape) == !fits);
    switch (j.verdict) {
        case cctalk::CipherVerdict::Clear:
            FUZZ_CHECK(j.clear == original);
            break;
        case cctalk::CipherVerdict::Decrypted: {
            FUZZ_CHECK(withCode && cctalk::FrameCrc16Holds(j.clear.data(), j.clear.size() - 1));
            std::vector<std::uint8_t> again = j.clear;
            cctalk::EncryptFrame(again.data(), again.size(), code);
            FUZZ_CHECK(again == original);
            break;
        }
        case cctalk::CipherVerdict::Encrypted:
            FUZZ_CHECK(repeats >= cctalk::kEncryptedRepeats && j.clear.empty());
            break;
        default:
            FUZZ_CHECK(j.clear.empty());
    }
    cctalk::EncryptedStreak streak;
    const int first = streak.record(40, original.data(), original.size());
    FUZZ_CHECK(first == (cctalk::FitsWithFailingCrc(original.data(), original.size()) ? 1 : 0));
    return 0;
}
