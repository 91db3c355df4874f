#include "cctalk/EncryptedFrame.h"

#include "cctalk/Crc16.h"

namespace cctalk {

namespace {

// Destination, length, CRC low, header, CRC high: the smallest frame.
constexpr std::size_t kMinFrame = 5;

bool ShapeFits(const std::uint8_t* frame, std::size_t size) {
    return size >= kMinFrame && size == frame[1] + kMinFrame;
}

}  // namespace

bool FitsWithFailingCrc(const std::uint8_t* frame, std::size_t size) {
    return ShapeFits(frame, size) && !FrameCrc16Holds(frame, size - 1);
}

CipherJudgement JudgeCrc16Frame(const std::uint8_t* frame, std::size_t size, const EncryptionCode* code,
                                int repeats) {
    CipherJudgement out;
    if (!ShapeFits(frame, size)) return out;
    if (FrameCrc16Holds(frame, size - 1)) {
        out.verdict = CipherVerdict::Clear;
        out.clear.assign(frame, frame + size);
        return out;
    }
    if (code) {
        std::vector<std::uint8_t> plain(frame, frame + size);
        DecryptFrame(plain.data(), plain.size(), *code);
        if (FrameCrc16Holds(plain.data(), plain.size() - 1)) {
            out.verdict = CipherVerdict::Decrypted;
            out.clear = std::move(plain);
            return out;
        }
    }
    out.verdict = repeats >= kEncryptedRepeats ? CipherVerdict::Encrypted : CipherVerdict::BadChecksum;
    return out;
}

int EncryptedStreak::record(std::uint8_t address, const std::uint8_t* frame, std::size_t size) {
    int& count = m_counts[address];
    count = FitsWithFailingCrc(frame, size) ? count + 1 : 0;
    return count;
}

}  // namespace cctalk
