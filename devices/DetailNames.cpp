#include "devices/DetailNames.h"

namespace devices {

namespace {

// A bit's name, or nullptr where the table has none.
using BitTable = const char* const[8];

constexpr BitTable kCoinOptionFlags = {
    "CVF credit codes", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

constexpr BitTable kBillOptionFlags = {"stacker",
                                       "escrow",
                                       "individual bill accept counters",
                                       "individual error counters",
                                       "non-volatile counters",
                                       "bill teach facility",
                                       "bill security tuning",
                                       "remote bill programming"};

constexpr BitTable kNoNames = {};

constexpr BitTable kAddressModes = {"stored in flash / ROM",
                                    "stored in RAM",
                                    "stored in EEPROM",
                                    "selected by interface connector",
                                    "selected by PCB links",
                                    "selected by switch",
                                    "changeable by serial command (volatile)",
                                    "changeable by serial command (non-volatile)"};

std::vector<std::string> SetBits(const BitTable& table, std::uint8_t bits) {
    std::vector<std::string> names;
    for (int bit = 0; bit < 8; ++bit)
        if (bits >> bit & 1) names.push_back(table[bit] ? table[bit] : "bit " + std::to_string(bit));
    return names;
}

}  // namespace

std::vector<std::string> OptionFlagNames(DeviceCategory category, std::uint8_t flags) {
    switch (category) {
        case DeviceCategory::CoinAcceptor:
            return SetBits(kCoinOptionFlags, flags);
        case DeviceCategory::BillValidator:
            return SetBits(kBillOptionFlags, flags);
        default:
            return SetBits(kNoNames, flags);
    }
}

std::vector<std::string> AddressModeNames(std::uint8_t mode) {
    if (mode == 0) return {"other"};
    return SetBits(kAddressModes, mode);
}

}  // namespace devices
