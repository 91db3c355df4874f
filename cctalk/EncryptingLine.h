#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "cctalk/PacketCipher.h"
#include "serial/Line.h"

namespace cctalk {

// A line that speaks the packet encryption of the 1.2 standard for whoever writes to it: frames
// written in clear (CRC-16 form) leave enciphered, and frames heard come back in clear, so every
// transaction and verb works unchanged against a device that expects its six-digit code.
//
// Outgoing bytes are collected into frames by their length byte and sent once whole (or once the
// writer turns to reading, when the length byte promised more than came). Frames with header 111
// go in clear, since the standard guarantees that command works unencrypted. Incoming bytes are
// held until their frame is whole, then released: the echo of each frame sent (matched byte for
// byte) as that frame in clear; any other frame as heard when its CRC holds (a device may answer
// some frames in clear), else decrypted when that makes the CRC hold, else as heard, which the
// reader then finds failing. After the echo of an address poll or clash (253, 252) the bare
// address bytes pass unchanged until the next write.
class EncryptingLine : public serial::Line {
public:
    EncryptingLine(std::unique_ptr<serial::Line> inner, const EncryptionCode& code);
    // Codes by device address: frames to an address with none go in clear, as do their answers.
    EncryptingLine(std::unique_ptr<serial::Line> inner, std::map<std::uint8_t, EncryptionCode> codes);

    // The code for frames from now on; after 137 "Switch encryption code" is ACKed the host follows.
    void setCode(const EncryptionCode& code) {
        m_code = code;
        m_codes.clear();
    }
    serial::Line& inner() { return *m_inner; }

    // serial::Line
    bool open() override;
    void close() override;
    bool isOpen() const override { return m_inner->isOpen(); }
    std::string openFailure() const override { return m_inner->openFailure(); }
    bool setBaudRate(int rate) override { return m_inner->setBaudRate(rate); }
    bool setFrame(int parityCode, int stopCode, int dataBits) override;
    bool setDtr(bool on) override { return m_inner->setDtr(on); }
    bool setRts(bool on) override { return m_inner->setRts(on); }
    // Returns the bytes accepted; bytes that do not yet make a whole frame wait for the rest or
    // the next read.
    int write(const std::uint8_t* data, int count, bool drain) override;
    int readByte() override;
    void clearInput() override;
    // Waits as the inner line does, and goes on waiting while the bytes of a frame keep coming,
    // so a reader sees a held frame arrive at once rather than a run of empty reads.
    void waitForByte(int ms) override;

private:
    // Moves every byte the inner line has waiting into the frame being heard; returns how many.
    int pump();
    // Enciphers the frame collected so far and sends it; false when the inner line refused it.
    bool send(bool drain);
    // A frame whose length byte promised more than was written goes out once the writer reads.
    void flushOutgoing();
    void heard(std::uint8_t byte);
    void release(const std::vector<std::uint8_t>& frame);
    void dropPartials();

    // The code of frames to address, if they are enciphered.
    const EncryptionCode* codeFor(std::uint8_t address) const;

    std::unique_ptr<serial::Line> m_inner;
    std::optional<EncryptionCode> m_code;  // every address's, unless m_codes is given
    std::map<std::uint8_t, EncryptionCode> m_codes;
    std::optional<EncryptionCode> m_replyCode;  // the code of the device last spoken to
    std::vector<std::uint8_t> m_outgoing;       // a frame being written, in clear
    std::vector<std::uint8_t> m_incoming;       // a frame being heard, as heard
    // Frames sent whose echo has not come yet, oldest first.
    struct Sent {
        std::vector<std::uint8_t> wire, clear;
        bool collecting;  // an address poll or clash: bare answers follow its echo
    };
    std::deque<Sent> m_echoes;
    bool m_bareAnswers = false;  // after a collecting request's echo: bytes pass as they come
    std::deque<std::uint8_t> m_ready;
};

// The encrypting line behind a Sio's port, for following a switched code; nullptr when the port's
// line is a plain one.
inline EncryptingLine* AsEncryptingLine(serial::Line* line) {
    return dynamic_cast<EncryptingLine*>(line);
}

// Lines for a Sio where every port speaks the packet encryption with code over the line the
// inner factory gives.
serial::LineFactory EncryptingLineFactory(serial::LineFactory inner, const EncryptionCode& code);
// The same with a code for each device address that has one.
serial::LineFactory EncryptingLineFactory(serial::LineFactory inner,
                                          std::map<std::uint8_t, EncryptionCode> codes);

}  // namespace cctalk
