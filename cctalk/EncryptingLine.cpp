#include "cctalk/EncryptingLine.h"

#include <algorithm>

#include "cctalk/Crc16.h"
#include "cctalk/Header.h"

namespace cctalk {

namespace {

// Destination, length, CRC low, header, CRC high: a frame is its data and these five.
constexpr std::size_t kFrameOverhead = 5;
constexpr std::size_t kHeaderAt = 3;

bool Whole(const std::vector<std::uint8_t>& frame) {
    return frame.size() >= 2 && frame.size() == frame[1] + kFrameOverhead;
}

bool CrcHolds(const std::vector<std::uint8_t>& frame) {
    return FrameCrc16Holds(frame.data(), frame.size() - 1);
}

}  // namespace

EncryptingLine::EncryptingLine(std::unique_ptr<serial::Line> inner, const EncryptionCode& code)
    : m_inner(std::move(inner)), m_code(code) {}

EncryptingLine::EncryptingLine(std::unique_ptr<serial::Line> inner,
                               std::map<std::uint8_t, EncryptionCode> codes)
    : m_inner(std::move(inner)), m_codes(std::move(codes)) {}

const EncryptionCode* EncryptingLine::codeFor(std::uint8_t address) const {
    if (m_code) return &*m_code;
    const auto it = m_codes.find(address);
    return it == m_codes.end() ? nullptr : &it->second;
}

bool EncryptingLine::open() {
    dropPartials();
    return m_inner->open();
}

void EncryptingLine::close() {
    dropPartials();
    m_inner->close();
}

bool EncryptingLine::setFrame(int parityCode, int stopCode, int dataBits) {
    return m_inner->setFrame(parityCode, stopCode, dataBits);
}

void EncryptingLine::dropPartials() {
    m_outgoing.clear();
    m_incoming.clear();
    m_ready.clear();
    m_echoes.clear();
    m_bareAnswers = false;
}

int EncryptingLine::write(const std::uint8_t* data, int count, bool drain) {
    if (!m_inner->isOpen() || count < 0) return -1;
    for (int i = 0; i < count; ++i) {
        m_outgoing.push_back(data[i]);
        if (Whole(m_outgoing) && !send(drain)) return -1;
    }
    return count;
}

bool EncryptingLine::send(bool drain) {
    Sent sent{{}, std::move(m_outgoing), false};
    m_outgoing.clear();
    sent.wire = sent.clear;
    const std::vector<std::uint8_t>& clear = sent.clear;
    const EncryptionCode* code = clear.empty() ? nullptr : codeFor(clear[0]);
    m_replyCode.reset();
    if (code) m_replyCode = *code;
    if (code && (clear.size() <= kHeaderAt || clear[kHeaderAt] != ToByte(Header::RequestEncryptionSupport)))
        EncryptFrame(sent.wire.data(), sent.wire.size(), *code);
    sent.collecting = clear.size() > kHeaderAt && IsAddressFinding(clear[kHeaderAt]);
    m_bareAnswers = false;
    // A frame heard in part belongs to no exchange any more once a new request goes out.
    m_incoming.clear();
    const bool ok = m_inner->write(sent.wire.data(), static_cast<int>(sent.wire.size()), drain) >= 0;
    m_echoes.push_back(std::move(sent));
    return ok;
}

void EncryptingLine::flushOutgoing() {
    if (!m_outgoing.empty()) send(false);
}

void EncryptingLine::heard(std::uint8_t byte) {
    if (m_bareAnswers) {
        m_ready.push_back(byte);
        return;
    }
    m_incoming.push_back(byte);
    // The echo is known byte for byte, so it is matched as sent rather than framed by its length
    // byte, which a caller's frame may state wrongly.
    if (!m_echoes.empty()) {
        const Sent& next = m_echoes.front();
        const std::size_t n = std::min(m_incoming.size(), next.wire.size());
        if (std::equal(m_incoming.begin(), m_incoming.begin() + n, next.wire.begin())) {
            if (m_incoming.size() < next.wire.size()) return;
            m_incoming.clear();
            m_bareAnswers = next.collecting && m_echoes.size() == 1;
            release(next.clear);
            m_echoes.pop_front();
            return;
        }
        m_echoes.clear();  // no clean echo: what came is judged as frames
    }
    // Bytes left over from an echo that went wrong may hold more than one frame.
    while (m_incoming.size() >= 2 && m_incoming.size() >= m_incoming[1] + kFrameOverhead) {
        const std::size_t size = m_incoming[1] + kFrameOverhead;
        std::vector<std::uint8_t> frame(m_incoming.begin(), m_incoming.begin() + size);
        m_incoming.erase(m_incoming.begin(), m_incoming.begin() + size);
        if (!CrcHolds(frame) && m_replyCode) {
            std::vector<std::uint8_t> plain = frame;
            DecryptFrame(plain.data(), plain.size(), *m_replyCode);
            if (CrcHolds(plain)) frame = std::move(plain);
        }
        release(frame);
    }
}

void EncryptingLine::release(const std::vector<std::uint8_t>& frame) {
    m_ready.insert(m_ready.end(), frame.begin(), frame.end());
}

int EncryptingLine::pump() {
    int moved = 0;
    for (int byte; (byte = m_inner->readByte()) >= 0; ++moved) heard(static_cast<std::uint8_t>(byte));
    return moved;
}

int EncryptingLine::readByte() {
    flushOutgoing();
    if (m_ready.empty()) pump();
    if (m_ready.empty()) return -1;
    const std::uint8_t byte = m_ready.front();
    m_ready.pop_front();
    return byte;
}

void EncryptingLine::clearInput() {
    m_inner->clearInput();
    // An echo that has not come by now will not be told from other bytes any more.
    m_echoes.clear();
    m_incoming.clear();
    m_ready.clear();
}

void EncryptingLine::waitForByte(int ms) {
    flushOutgoing();
    if (!m_ready.empty()) return;
    pump();
    while (m_ready.empty()) {
        m_inner->waitForByte(ms);
        if (pump() == 0) return;
    }
}

serial::LineFactory EncryptingLineFactory(serial::LineFactory inner, const EncryptionCode& code) {
    return [inner = std::move(inner), code](int port) -> std::unique_ptr<serial::Line> {
        std::unique_ptr<serial::Line> line = inner(port);
        if (!line) return nullptr;
        return std::make_unique<EncryptingLine>(std::move(line), code);
    };
}

serial::LineFactory EncryptingLineFactory(serial::LineFactory inner,
                                          std::map<std::uint8_t, EncryptionCode> codes) {
    return [inner = std::move(inner), codes = std::move(codes)](int port) -> std::unique_ptr<serial::Line> {
        std::unique_ptr<serial::Line> line = inner(port);
        if (!line) return nullptr;
        return std::make_unique<EncryptingLine>(std::move(line), codes);
    };
}

}  // namespace cctalk
