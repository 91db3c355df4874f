#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vbus/Bus.h"

namespace vbus {

// The devices of a capture, played back: each request the capture holds is answered as it was
// answered there. The n-th time a request comes it gets what followed its n-th occurrence in the
// capture (a reply, the bare bytes answering an address poll or clash, or the silence of a request
// that went unanswered), each at its recorded delay; after the last occurrence the last again, or,
// looping, the first again. A request the capture does not hold gets silence and is counted.
class ReplayTable {
public:
    // The answers that followed one occurrence of a request; empty for a recorded silence.
    using Occurrence = std::vector<Emission>;

    // Decodes the capture; nullopt with the error when it cannot be read or holds no reply at all.
    static std::optional<ReplayTable> FromCapture(std::istream& in, std::string& error);

    void setLoop(bool loop) { m_loop = loop; }
    // What to send for one whole request frame (possibly nothing).
    std::vector<Emission> answer(std::span<const std::uint8_t> frame);

    std::size_t requests() const { return m_table.size(); }
    std::uint64_t answered() const { return m_answered; }
    std::uint64_t unknown() const { return m_unknown; }
    // One line for the bus log when it stops: what was answered and how many requests were not known.
    std::string summary() const;

private:
    struct Entry {
        std::vector<Occurrence> occurrences;
        std::size_t asked = 0;
    };
    std::map<Bytes, Entry> m_table;
    bool m_loop = false;
    std::uint64_t m_answered = 0;
    std::uint64_t m_unknown = 0;
};

// Reads the capture at path and lets it answer every frame on the bus in place of the devices;
// the table (for its summary at the end), or nullptr with the error text naming the file.
std::shared_ptr<ReplayTable> StartReplay(const std::string& path, bool loop, Bus& bus, std::string& error);

}  // namespace vbus
