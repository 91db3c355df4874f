#include "devices/DeviceNames.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace devices {

namespace {

struct Named {
    std::uint8_t code;
    const char* name;
};

template <std::size_t N>
const char* Find(const Named (&table)[N], std::uint8_t code) {
    const auto it =
        std::find_if(std::begin(table), std::end(table), [code](const Named& n) { return n.code == code; });
    return it == std::end(table) ? nullptr : it->name;
}

// Coin acceptor error codes of the public ccTalk tables; 128..159 are computed, not listed.
constexpr Named kCoinErrors[] = {
    {0, "null event"},
    {1, "reject coin"},
    {2, "inhibited coin"},
    {3, "multiple window"},
    {4, "wake-up timeout"},
    {5, "validation timeout"},
    {6, "credit sensor timeout"},
    {7, "sorter opto timeout"},
    {8, "2nd close coin error"},
    {9, "accept gate not ready"},
    {10, "credit sensor not ready"},
    {11, "sorter not ready"},
    {12, "reject coin not cleared"},
    {13, "validation sensor not ready"},
    {14, "credit sensor blocked"},
    {15, "sorter opto blocked"},
    {16, "credit sequence error"},
    {17, "coin going backwards"},
    {18, "coin too fast (over credit sensor)"},
    {19, "coin too slow (over credit sensor)"},
    {20, "C.O.S. mechanism activated (coin-on-string)"},
    {21, "DCE opto timeout"},
    {22, "DCE opto not seen"},
    {23, "credit sensor reached too early"},
    {24, "reject coin (repeated sequential trip)"},
    {25, "reject slug"},
    {26, "reject sensor blocked"},
    {27, "games overload"},
    {28, "max. coin meter pulses exceeded"},
    {29, "accept gate open not closed"},
    {30, "accept gate closed not open"},
    {31, "manifold opto timeout"},
    {32, "manifold opto blocked"},
    {33, "manifold not ready"},
    {34, "security status changed"},
    {35, "motor exception"},
    {36, "swallowed coin"},
    {37, "coin too fast (over validation sensor)"},
    {38, "coin too slow (over validation sensor)"},
    {39, "coin incorrectly sorted"},
    {40, "external light attack"},
    {253, "data block request"},
    {254, "coin return mechanism activated (flight deck open)"},
    {255, "unspecified alarm code"},
};
constexpr std::uint8_t kFirstInhibitedCoin = 128;
constexpr std::uint8_t kLastInhibitedCoin = 159;

struct BillEvent {
    std::uint8_t code;
    const char* name;
    BillEventClass eventClass;
};

// Bill validator event codes of the public ccTalk tables, with the class the table gives each.
constexpr BillEvent kBillEvents[] = {
    {0, "master inhibit active", BillEventClass::Status},
    {1, "bill returned from escrow", BillEventClass::Status},
    {2, "invalid bill (validation fail)", BillEventClass::Reject},
    {3, "invalid bill (transport problem)", BillEventClass::Reject},
    {4, "inhibited bill (on serial)", BillEventClass::Reject},
    {5, "inhibited bill (on DIP switches)", BillEventClass::Reject},
    {6, "bill jammed in transport (unsafe mode)", BillEventClass::FatalError},
    {7, "bill jammed in stacker", BillEventClass::FatalError},
    {8, "bill pulled backwards", BillEventClass::FraudAttempt},
    {9, "bill tamper", BillEventClass::FraudAttempt},
    {10, "stacker OK", BillEventClass::Status},
    {11, "stacker removed", BillEventClass::Status},
    {12, "stacker inserted", BillEventClass::Status},
    {13, "stacker faulty", BillEventClass::FatalError},
    {14, "stacker full", BillEventClass::Status},
    {15, "stacker jammed", BillEventClass::FatalError},
    {16, "bill jammed in transport (safe mode)", BillEventClass::FatalError},
    {17, "opto fraud detected", BillEventClass::FraudAttempt},
    {18, "string fraud detected", BillEventClass::FraudAttempt},
    {19, "anti-string mechanism faulty", BillEventClass::FatalError},
    {20, "barcode detected", BillEventClass::Status},
    {21, "unknown bill type stacked", BillEventClass::Status},
};

// Self-check fault codes of the public ccTalk tables.
constexpr Named kFaults[] = {
    {0, "OK"},
    {1, "EEPROM checksum corrupted"},
    {2, "fault on inductive coils"},
    {3, "fault on credit sensor"},
    {4, "fault on piezo sensor"},
    {5, "fault on reflective sensor"},
    {6, "fault on diameter sensor"},
    {7, "fault on wake-up sensor"},
    {8, "fault on sorter exit sensors"},
    {9, "NVRAM checksum corrupted"},
    {10, "coin dispensing error"},
    {11, "low level sensor error"},
    {12, "high level sensor error"},
    {13, "coin counting error"},
    {14, "keypad error"},
    {15, "button error"},
    {16, "display error"},
    {17, "coin auditing error"},
    {18, "fault on reject sensor"},
    {19, "fault on coin return mechanism"},
    {20, "fault on C.O.S. mechanism"},
    {21, "fault on rim sensor"},
    {22, "fault on thermistor"},
    {23, "payout motor fault"},
    {24, "payout timeout"},
    {25, "payout jammed"},
    {26, "payout sensor fault"},
    {27, "level sensor error"},
    {28, "personality module not fitted"},
    {29, "personality checksum corrupted"},
    {30, "ROM checksum mismatch"},
    {31, "missing slave device"},
    {32, "internal comms bad"},
    {33, "supply voltage outside operating limits"},
    {34, "temperature outside operating limits"},
    {35, "D.C.E. fault"},
    {36, "fault on bill validation sensor"},
    {37, "fault on bill transport motor"},
    {38, "fault on stacker"},
    {39, "bill jammed"},
    {40, "RAM test fail"},
    {41, "fault on string sensor"},
    {42, "accept gate failed open"},
    {43, "accept gate failed closed"},
    {44, "stacker missing"},
    {45, "stacker full"},
    {46, "flash memory erase fail"},
    {47, "flash memory write fail"},
    {48, "slave device not responding"},
    {49, "fault on opto sensor"},
    {50, "battery fault"},
    {51, "door open"},
    {52, "microswitch fault"},
    {53, "RTC fault"},
    {54, "firmware error"},
    {55, "initialisation error"},
    {56, "supply current outside operating limits"},
    {57, "forced bootloader mode"},
    {255, "unspecified fault code"},
};

// Hopper test flags of the public ccTalk tables: register by register, bit 0 first; nullptr where
// a bit has no name.
constexpr std::array<std::array<const char*, 8>, 3> kHopperFlags{{
    {"absolute maximum current exceeded", "payout timeout occurred",
     "motor reversed during last payout to clear a jam", "opto fraud attempt, path blocked during idle",
     "opto fraud attempt, short-circuit during idle", "opto blocked permanently during payout",
     "power-up detected", "payout disabled"},
    {"opto fraud attempt, short-circuit during payout", "single coin payout mode",
     "use other hopper for change", "opto fraud attempt, finger / slider mismatch",
     "motor reverse limit reached", "inductive coil fault", "NV memory checksum error",
     "PIN number mechanism"},
    {"power down during payout", "unknown coin type paid", "PIN number incorrect", "incorrect cipher key",
     "encryption enabled", nullptr, nullptr, nullptr},
}};

}  // namespace

std::string CoinErrorName(std::uint8_t code) {
    if (code >= kFirstInhibitedCoin && code <= kLastInhibitedCoin)
        return "inhibited coin type " + std::to_string(code - kFirstInhibitedCoin + 1);
    if (const char* name = Find(kCoinErrors, code)) return name;
    return "error " + std::to_string(code);
}

BillEventInfo BillEventName(std::uint8_t code) {
    const auto it = std::find_if(std::begin(kBillEvents), std::end(kBillEvents),
                                 [code](const BillEvent& e) { return e.code == code; });
    if (it == std::end(kBillEvents)) return {"event " + std::to_string(code), BillEventClass::Unknown};
    return {it->name, it->eventClass};
}

std::string FaultName(std::uint8_t code) {
    if (const char* name = Find(kFaults, code)) return name;
    return "fault " + std::to_string(code);
}

std::vector<std::string> HopperFlagNames(const std::vector<std::uint8_t>& registers) {
    std::vector<std::string> names;
    for (std::size_t r = 0; r < registers.size(); ++r)
        for (int bit = 0; bit < 8; ++bit) {
            if (!(registers[r] & (1u << bit))) continue;
            const char* name = r < kHopperFlags.size() ? kHopperFlags[r][bit] : nullptr;
            names.push_back(name ? name
                                 : "register " + std::to_string(r + 1) + " bit " + std::to_string(bit));
        }
    return names;
}

}  // namespace devices
