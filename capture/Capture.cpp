#include "capture/Capture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cctalk {

namespace {

std::uint64_t ToMicroseconds(double timeMs) {
    if (!(timeMs > 0)) return 0;
    return static_cast<std::uint64_t>(std::llround(timeMs * 1000.0));
}

}  // namespace

double CaptureTimeMs(double timeMs) {
    return static_cast<double>(ToMicroseconds(timeMs)) / 1000.0;
}

bool CaptureWriter::open(const std::string& path, std::uint32_t baud, std::string& error) {
    m_out.open(path, std::ios::binary | std::ios::trunc);
    if (!m_out) {
        error = "cannot write capture file " + path + ": " + std::strerror(errno);
        return false;
    }
    m_lastUs = 0;
    m_out.write(kCaptureMagic, sizeof kCaptureMagic);
    for (int i = 0; i < 4; ++i) m_out.put(static_cast<char>((baud >> (8 * i)) & 0xFF));
    return true;
}

void CaptureWriter::putVarint(std::uint64_t value) {
    do {
        std::uint8_t b = value & 0x7F;
        value >>= 7;
        if (value) b |= 0x80;
        m_out.put(static_cast<char>(b));
    } while (value);
}

std::uint64_t CaptureWriter::deltaTo(double timeMs) {
    const std::uint64_t us = std::max(ToMicroseconds(timeMs), m_lastUs);
    const std::uint64_t delta = us - m_lastUs;
    m_lastUs = us;
    return delta;
}

void CaptureWriter::write(double timeMs, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const std::size_t chunk = std::min(count, kCaptureMaxChunk);
        putVarint(deltaTo(timeMs));
        putVarint(chunk);
        m_out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(chunk));
        bytes += chunk;
        count -= chunk;
    }
}

bool CaptureWriter::close(double endMs) {
    if (!m_out.is_open()) return false;
    putVarint(deltaTo(endMs));
    putVarint(0);
    m_out.flush();
    const bool good = static_cast<bool>(m_out);
    m_out.close();
    return good;
}

CaptureReader::CaptureReader(std::istream& in) : m_in(in) {
    char head[12];
    m_in.read(head, sizeof head);
    const std::streamsize got = m_in.gcount();
    if (got < static_cast<std::streamsize>(sizeof kCaptureMagic) ||
        std::memcmp(head, kCaptureMagic, sizeof kCaptureMagic) != 0) {
        fail("not a capture file");
        return;
    }
    if (got < static_cast<std::streamsize>(sizeof head)) {
        fail("truncated capture file: it ends in its head");
        return;
    }
    for (int i = 0; i < 4; ++i) m_baud |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(head[8 + i])) << (8 * i);
}

bool CaptureReader::fail(const std::string& error) {
    if (m_error.empty()) m_error = error;
    return false;
}

bool CaptureReader::getVarint(std::uint64_t& value, const char* what) {
    value = 0;
    for (int shift = 0; shift < 63; shift += 7) {
        const int c = m_in.get();
        if (c == std::char_traits<char>::eof()) {
            return fail(std::string("truncated capture file: it ends inside ") + what);
        }
        value |= static_cast<std::uint64_t>(c & 0x7F) << shift;
        if ((c & 0x80) == 0) return true;
    }
    return fail(std::string("corrupt capture file: ") + what + " is too long");
}

bool CaptureReader::next(double& timeMs, std::vector<std::uint8_t>& bytes) {
    if (!m_error.empty() || m_ended) return false;
    if (m_in.peek() == std::char_traits<char>::eof()) {
        return fail("truncated capture file: it has no end record");
    }
    std::uint64_t delta = 0, count = 0;
    if (!getVarint(delta, "a record's time") || !getVarint(count, "a record's length")) return false;
    // A capture spans far less than this; a larger step is damage, and would overflow the clock.
    if (delta > (std::uint64_t{1} << 48) || m_us + delta < m_us) return fail("corrupt capture file: a time step out of range");
    m_us += delta;
    timeMs = static_cast<double>(m_us) / 1000.0;
    if (count == 0) {
        // Ended and damaged are exclusive: a reader that checks only ended() must not take it whole.
        if (m_in.peek() != std::char_traits<char>::eof()) return fail("corrupt capture file: bytes after its end record");
        m_ended = true;
        return false;
    }
    if (count > kCaptureMaxChunk) return fail("corrupt capture file: a record longer than a capture writes");
    bytes.resize(static_cast<std::size_t>(count));
    m_in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    if (m_in.gcount() != static_cast<std::streamsize>(count)) {
        return fail("truncated capture file: it ends inside a record");
    }
    return true;
}

}  // namespace cctalk
