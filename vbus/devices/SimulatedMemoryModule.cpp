/*
 * Serves block reads and writes on one flat array; both check the whole range against its size
 * before touching it, so a refused write changes nothing.
 */
#include "vbus/devices/SimulatedMemoryModule.h"

#include <algorithm>

#include "cctalk/Header.h"

namespace vbus {

using cctalk::Header;

SimulatedMemoryModule::SimulatedMemoryModule(std::uint8_t address, unsigned seed)
    : DeviceModel("memory", address, MakeIdentity("Memory", "VB-MEM8K", 0x020001), seed) {}

std::optional<Answer> SimulatedMemoryModule::handle(const Request& request, double) {
    const auto& d = request.data;
    switch (static_cast<Header>(request.header)) {
        case Header::RequestDataStorageAvailability:
            // Persistent memory, 64 blocks of 128 bytes both ways: 8192 bytes.
            return Ack({2, 64, 128, 64, 128});
        case Header::ReadDataBlock: {
            if (d.size() != 3) return Nak();
            const std::size_t start = d[0] * 256u + d[1], count = d[2];
            // A block may end exactly at the end: start 8064 with 128 bytes reaches 8192 and
            // passes, start 8065 does not.
            if (start + count > kSize) return Nak();
            return Ack(Bytes(m_memory.begin() + start, m_memory.begin() + start + count));
        }
        case Header::WriteDataBlock: {
            if (d.size() < 2) return Nak();
            // What follows the two address bytes is the data, so its length needs no field of its
            // own; an address alone writes nothing and is acknowledged if in range.
            const std::size_t start = d[0] * 256u + d[1], count = d.size() - 2;
            if (start + count > kSize) return Nak();
            std::copy(d.begin() + 2, d.end(), m_memory.begin() + start);
            return Ack();
        }
        default:
            return std::nullopt;
    }
}

}  // namespace vbus
