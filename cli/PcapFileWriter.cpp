// The pcap writer where libpcap is not at hand (Windows): the classic pcap format written
// directly, byte for byte what libpcap's dumper writes for the same records.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "capture/PcapRecord.h"
#include "cli/PcapWriter.h"

struct pcap_dumper {
    std::FILE* file = nullptr;
};

namespace cli {

namespace {

void Put32(std::FILE* file, std::uint32_t value) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 24)};
    std::fwrite(bytes, 1, 4, file);
}

void Put16(std::FILE* file, std::uint16_t value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    std::fwrite(bytes, 1, 2, file);
}

}  // namespace

bool PcapWriter::open(const std::string& path, bool atomic, std::int64_t baseUs, std::string& error) {
    discard();
    m_path = path;
    m_writing = atomic ? path + ".part" + std::to_string(GetCurrentProcessId()) : path;
    m_baseUs = baseUs;
    m_packets = 0;
    std::FILE* file = std::fopen(m_writing.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // Microsecond times, version 2.4, UTC, snapshot length 65535, then the link type.
    Put32(file, 0xA1B2C3D4u);
    Put16(file, 2);
    Put16(file, 4);
    Put32(file, 0);
    Put32(file, 0);
    Put32(file, 65535);
    Put32(file, static_cast<std::uint32_t>(cctalk::kPcapLinkType));
    m_dumper = new pcap_dumper{file};
    return true;
}

void PcapWriter::write(const cctalk::DecodedFrame& frame) {
    if (!m_dumper || !cctalk::HasPcapPacket(frame)) return;
    const std::vector<std::uint8_t> packet = cctalk::PcapPacket(frame);
    const std::int64_t us = m_baseUs + static_cast<std::int64_t>(std::llround(frame.timeMs * 1000.0));
    std::FILE* file = m_dumper->file;
    Put32(file, static_cast<std::uint32_t>(us / 1000000));
    Put32(file, static_cast<std::uint32_t>(us % 1000000));
    Put32(file, static_cast<std::uint32_t>(packet.size()));
    Put32(file, static_cast<std::uint32_t>(packet.size()));
    std::fwrite(packet.data(), 1, packet.size(), file);
    ++m_packets;
}

void PcapWriter::flush() {
    if (m_dumper) std::fflush(m_dumper->file);
}

bool PcapWriter::flushedWhole() {
    return std::fflush(m_dumper->file) == 0 && !std::ferror(m_dumper->file);
}

void PcapWriter::closeHandles() {
    if (m_dumper) std::fclose(m_dumper->file);
    delete m_dumper;
    m_dumper = nullptr;
}

bool PcapWriter::putInPlace(std::string& error) {
    // Windows' rename does not replace a file that is there.
    if (MoveFileExA(m_writing.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    error = "cannot put the pcap in place at " + m_path;
    return false;
}

}  // namespace cli
