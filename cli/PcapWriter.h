#pragma once

#include <cstdint>
#include <string>

#include "capture/TrafficDecoder.h"

typedef struct pcap pcap_t;
typedef struct pcap_dumper pcap_dumper_t;

namespace cli {

// Writes decoded records to a pcap file through libpcap, one packet per record with bytes, in the
// form capture/PcapRecord.h describes. Times are the record's first byte after baseUs (microseconds
// since 1970), so a live run can carry the wall clock and a decoded file starts at 0.
class PcapWriter {
public:
    PcapWriter() = default;
    ~PcapWriter();
    PcapWriter(const PcapWriter&) = delete;
    PcapWriter& operator=(const PcapWriter&) = delete;

    // atomic: write beside the path and put the file in place only at commit(), so an error
    // leaves nothing half-written. The error text on failure.
    bool open(const std::string& path, bool atomic, std::int64_t baseUs, std::string& error);
    bool isOpen() const { return m_dumper != nullptr; }
    void write(const cctalk::DecodedFrame& frame);
    void flush();
    // Closes and, when atomic, renames into place; false (with error) when the file could not be
    // written whole.
    bool commit(std::string& error);
    // Closes and removes what was written when atomic.
    void discard();
    std::uint64_t packets() const { return m_packets; }

private:
    // What each platform's file does differently: flush and report whether every byte went out,
    // close, and move the file written beside the path onto it (the error text on failure).
    bool flushedWhole();
    void closeHandles();
    bool putInPlace(std::string& error);

    pcap_t* m_pcap = nullptr;
    pcap_dumper_t* m_dumper = nullptr;
    std::string m_path, m_writing;
    std::int64_t m_baseUs = 0;
    std::uint64_t m_packets = 0;
};

}  // namespace cli
