// What the pcap writer does the same on every platform: a file written beside its path is put in
// place only when every byte went out, and removed otherwise.
#include <cstdio>

#include "cli/PcapWriter.h"

namespace cli {

PcapWriter::~PcapWriter() {
    discard();
}

bool PcapWriter::commit(std::string& error) {
    if (!m_dumper) return true;
    const bool written = flushedWhole();
    closeHandles();
    if (!written) {
        error = "the pcap " + m_path + " could not be written whole";
        if (m_writing != m_path) std::remove(m_writing.c_str());
        return false;
    }
    if (m_writing != m_path && !putInPlace(error)) {
        std::remove(m_writing.c_str());
        return false;
    }
    return true;
}

void PcapWriter::discard() {
    if (!m_dumper) return;
    closeHandles();
    if (m_writing != m_path) std::remove(m_writing.c_str());
}

}  // namespace cli
