#include "cctalk/HeaderNames.h"

#include <array>
#include <string>

namespace cctalk {

namespace {

struct Named {
    std::uint8_t header;
    const char* name;
};

// The headers of the public generic ccTalk tables. Where a header was renamed between editions
// the later name is kept.
constexpr Named kNamed[] = {
    {0, "Reply"},
    {1, "Reset device"},
    {2, "Request comms status variables"},
    {3, "Clear comms status variables"},
    {4, "Request comms revision"},
    {5, "NAK message"},
    {6, "BUSY message"},
    {100, "Expansion header 4"},
    {101, "Expansion header 3"},
    {102, "Expansion header 2"},
    {103, "Expansion header 1"},
    {104, "Request service status"},
    {105, "Data stream"},
    {106, "Request escrow status"},
    {107, "Operate escrow"},
    {108, "Request encrypted monetary id"},
    {109, "Request encrypted hopper status"},
    {110, "Switch encryption key"},
    {111, "Request encryption support"},
    {112, "Read encrypted events"},
    {113, "Switch baud rate"},
    {114, "Request USB id"},
    {115, "Request real time clock"},
    {116, "Modify real time clock"},
    {117, "Request cashbox value"},
    {118, "Modify cashbox value"},
    {119, "Request hopper balance"},
    {120, "Modify hopper balance"},
    {121, "Purge hopper"},
    {122, "Request error status"},
    {123, "Request activity register"},
    {124, "Verify money out"},
    {125, "Pay money out"},
    {126, "Clear money counters"},
    {127, "Request money out"},
    {128, "Request money in"},
    {129, "Read barcode data"},
    {130, "Request indexed hopper dispense count"},
    {131, "Request hopper coin value"},
    {132, "Emergency stop value"},
    {133, "Request hopper polling value"},
    {134, "Dispense hopper value"},
    {135, "Set accept limit"},
    {136, "Store encryption code"},
    {137, "Switch encryption code"},
    {138, "Finish firmware upgrade"},
    {139, "Begin firmware upgrade"},
    {140, "Upload firmware"},
    {141, "Request firmware upgrade capability"},
    {142, "Finish bill table upgrade"},
    {143, "Begin bill table upgrade"},
    {144, "Upload bill tables"},
    {145, "Request currency revision"},
    {146, "Operate bi-directional motors"},
    {147, "Perform stacker cycle"},
    {148, "Read opto voltages"},
    {149, "Request individual error counter"},
    {150, "Request individual accept counter"},
    {151, "Test lamps"},
    {152, "Request bill operating mode"},
    {153, "Modify bill operating mode"},
    {154, "Route bill"},
    {155, "Request bill position"},
    {156, "Request country scaling factor"},
    {157, "Request bill id"},
    {158, "Modify bill id"},
    {159, "Read buffered bill events"},
    {160, "Request cipher key"},
    {161, "Pump RNG"},
    {162, "Modify inhibit and override registers"},
    {163, "Test hopper"},
    {164, "Enable hopper"},
    {165, "Modify variable set"},
    {166, "Request hopper status"},
    {167, "Dispense hopper coins"},
    {168, "Request hopper dispense count"},
    {169, "Request address mode"},
    {170, "Request base year"},
    {171, "Request hopper coin"},
    {172, "Emergency stop"},
    {173, "Request thermistor reading"},
    {174, "Request payout float"},
    {175, "Modify payout float"},
    {176, "Request alarm counter"},
    {177, "Handheld function"},
    {178, "Request bank select"},
    {179, "Modify bank select"},
    {180, "Request security setting"},
    {181, "Modify security setting"},
    {182, "Download calibration info"},
    {183, "Upload window data"},
    {184, "Request coin id"},
    {185, "Modify coin id"},
    {186, "Request payout capacity"},
    {187, "Modify payout capacity"},
    {188, "Request default sorter path"},
    {189, "Modify default sorter path"},
    {190, "Request payout status"},
    {191, "Keypad control"},
    {192, "Request build code"},
    {193, "Request fraud counter"},
    {194, "Request reject counter"},
    {195, "Request last modification date"},
    {196, "Request creation date"},
    {197, "Calculate ROM checksum"},
    {198, "Counters to EEPROM"},
    {199, "Configuration to EEPROM"},
    {200, "ACMI unencrypted product id"},
    {201, "Request teach status"},
    {202, "Teach mode control"},
    {203, "Display control"},
    {204, "Meter control"},
    {205, "Request audit information block"},
    {206, "Empty payout"},
    {207, "Request payout absolute count"},
    {208, "Modify payout absolute count"},
    {209, "Request sorter paths"},
    {210, "Modify sorter paths"},
    {211, "Power management control"},
    {212, "Request coin position"},
    {213, "Request option flags"},
    {214, "Write data block"},
    {215, "Read data block"},
    {216, "Request data storage availability"},
    {217, "Request payout high / low status"},
    {218, "Enter PIN number"},
    {219, "Enter new PIN number"},
    {220, "ACMI encrypted data"},
    {221, "Request sorter override status"},
    {222, "Modify sorter override status"},
    {223, "Modify encrypted inhibit and override registers"},
    {224, "Request encrypted product id"},
    {225, "Request accept counter"},
    {226, "Request insertion counter"},
    {227, "Request master inhibit status"},
    {228, "Modify master inhibit status"},
    {229, "Read buffered credit or error codes"},
    {230, "Request inhibit status"},
    {231, "Modify inhibit status"},
    {232, "Perform self-check"},
    {233, "Latch output lines"},
    {234, "Send DH public key"},
    {235, "Read DH public key"},
    {236, "Read opto states"},
    {237, "Read input lines"},
    {238, "Test output lines"},
    {239, "Operate motors"},
    {240, "Test solenoids"},
    {241, "Request software revision"},
    {242, "Request serial number"},
    {243, "Request database version"},
    {244, "Request product code"},
    {245, "Request equipment category id"},
    {246, "Request manufacturer id"},
    {247, "Request variable set"},
    {248, "Request status"},
    {249, "Request polling priority"},
    {250, "Address random"},
    {251, "Address change"},
    {252, "Address clash"},
    {253, "Address poll"},
    {254, "Simple poll"},
    {255, "Factory set-up and test"},
};

struct Table {
    std::array<std::string, 256> names;
    Table() {
        for (int h = 0; h < 256; ++h) names[h] = "Header " + std::to_string(h);
        for (const Named& n : kNamed) names[n.header] = n.name;
    }
};

const Table& TheTable() {
    static const Table table;
    return table;
}

}  // namespace

std::string_view HeaderName(std::uint8_t header) {
    return TheTable().names[header];
}

std::string_view ReplyName(std::uint8_t header, std::size_t dataCount) {
    switch (header) {
        case 0:
            return dataCount == 0 ? std::string_view("ACK") : std::string_view("Reply");
        case 5:
            return "NAK";
        case 6:
            return "BUSY";
        default:
            return HeaderName(header);
    }
}

}  // namespace cctalk
