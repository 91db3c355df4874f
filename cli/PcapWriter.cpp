#include "cli/PcapWriter.h"

#include <pcap/pcap.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "capture/PcapRecord.h"

namespace cli {

bool PcapWriter::open(const std::string& path, bool atomic, std::int64_t baseUs, std::string& error) {
    discard();
    m_path = path;
    m_writing = atomic ? path + ".part" + std::to_string(getpid()) : path;
    m_baseUs = baseUs;
    m_packets = 0;
    m_pcap = pcap_open_dead(cctalk::kPcapLinkType, 65535);
    if (!m_pcap) {
        error = "cannot start a pcap file";
        return false;
    }
    m_dumper = pcap_dump_open(m_pcap, m_writing.c_str());
    if (!m_dumper) {
        error = "cannot write " + path + ": " + pcap_geterr(m_pcap);
        pcap_close(m_pcap);
        m_pcap = nullptr;
        return false;
    }
    return true;
}

void PcapWriter::write(const cctalk::DecodedFrame& frame) {
    if (!m_dumper || !cctalk::HasPcapPacket(frame)) return;
    const std::vector<std::uint8_t> packet = cctalk::PcapPacket(frame);
    const std::int64_t us = m_baseUs + static_cast<std::int64_t>(std::llround(frame.timeMs * 1000.0));
    pcap_pkthdr header{};
    header.ts.tv_sec = static_cast<time_t>(us / 1000000);
    header.ts.tv_usec = static_cast<suseconds_t>(us % 1000000);
    header.caplen = header.len = static_cast<bpf_u_int32>(packet.size());
    pcap_dump(reinterpret_cast<u_char*>(m_dumper), &header, packet.data());
    ++m_packets;
}

void PcapWriter::flush() {
    if (m_dumper) pcap_dump_flush(m_dumper);
}

bool PcapWriter::flushedWhole() {
    // pcap_dump() reports nothing; the stream's error flag after a flush tells whether all went out.
    return pcap_dump_flush(m_dumper) == 0 && !std::ferror(pcap_dump_file(m_dumper));
}

void PcapWriter::closeHandles() {
    if (m_dumper) pcap_dump_close(m_dumper);
    if (m_pcap) pcap_close(m_pcap);
    m_dumper = nullptr;
    m_pcap = nullptr;
}

bool PcapWriter::putInPlace(std::string& error) {
    if (std::rename(m_writing.c_str(), m_path.c_str()) == 0) return true;
    error = "cannot put the pcap in place at " + m_path + ": " + std::strerror(errno);
    return false;
}

}  // namespace cli
