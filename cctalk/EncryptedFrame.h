#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "cctalk/PacketCipher.h"

namespace cctalk {

// How a frame heard in the CRC-16 form reads once packet encryption is taken into account.
enum class CipherVerdict : std::uint8_t {
    Clear,        // the CRC holds as the bytes stand
    Decrypted,    // the CRC fails as they stand and holds once decrypted with the code given
    Encrypted,    // the shape fits and the CRC fails, again and again at one address: "encrypted?"
    BadChecksum,  // the shape fits and the CRC fails, and nothing above explains it
    BadShape,     // shorter than a frame, or the length byte does not give this size
};

// The words for the Encrypted verdict: the text of a view, and its name in JSON.
constexpr const char* kEncryptedVerdictText = "encrypted?";
constexpr const char* kEncryptedVerdictJson = "encrypted";

// Frames in a row at one address that fit and fail before "encrypted?" is said: one bad CRC is a
// noisy line, a device answering in cipher fails every time.
constexpr int kEncryptedRepeats = 3;

struct CipherJudgement {
    CipherVerdict verdict = CipherVerdict::BadShape;
    // Clear: the frame as given; Decrypted: the frame decrypted; otherwise empty.
    std::vector<std::uint8_t> clear;
};

// Judges one whole frame (destination .. CRC high byte). The destination travels in clear, so it
// is the caller's to check against the address it expects. With a code, a frame that decrypts to
// a good CRC is Decrypted; failing that, `repeats` (the frames in a row at this address that fit
// and fail, this one included; see EncryptedStreak) of kEncryptedRepeats or more make it Encrypted.
CipherJudgement JudgeCrc16Frame(const std::uint8_t* frame, std::size_t size, const EncryptionCode* code,
                                int repeats);

// True when size is the whole frame its length byte announces in the CRC-16 form and the CRC
// fails: the frames an encrypted device sends to a listener without its code.
bool FitsWithFailingCrc(const std::uint8_t* frame, std::size_t size);

// Counts, per device address, the frames in a row that fit and fail their CRC, for the repeats of
// JudgeCrc16Frame. A good frame at an address starts its count again; frames of one address do
// not touch another's, so a device that answers some frames in cipher and some in clear has each
// frame judged on its own.
class EncryptedStreak {
public:
    // Records the frame heard at (or answering for) address and returns the count including it.
    int record(std::uint8_t address, const std::uint8_t* frame, std::size_t size);
    void reset() { m_counts.clear(); }

private:
    std::map<std::uint8_t, int> m_counts;
};

}  // namespace cctalk
