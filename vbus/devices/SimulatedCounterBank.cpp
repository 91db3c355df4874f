#include "vbus/devices/SimulatedCounterBank.h"

#include "cctalk/Header.h"

namespace vbus {

SimulatedCounterBank::SimulatedCounterBank(std::uint8_t address, unsigned seed)
    : DeviceModel("counters", address, MakeIdentity("Meter", "VB-METER8", 0x060001), seed) {}

std::optional<Answer> SimulatedCounterBank::handle(const Request& request, double) {
    const auto& d = request.data;
    switch (request.header) {
        case cctalk::ToByte(cctalk::Header::ElMehCounter):
            if (d.size() != m_counters.size()) return Nak();
            for (std::size_t i = 0; i < m_counters.size(); ++i) m_counters[i] += d[i];
            return Ack();
        case cctalk::ToByte(cctalk::Header::ReadElMehCounter): {
            Bytes data;
            for (int k = 0; k < 4; ++k) {
                auto bytes = LowFirst(m_counters[k], 4);
                data.insert(data.end(), bytes.begin(), bytes.end());
            }
            return Ack(std::move(data));
        }
        default:
            return std::nullopt;
    }
}

}  // namespace vbus
