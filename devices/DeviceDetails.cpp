#include "devices/DeviceDetails.h"

#include <cstdio>

#include "devices/DetailNames.h"

namespace devices {

using cctalk::Header;

namespace {

std::optional<std::vector<std::uint8_t>> Data(Device& device, Header header, std::size_t length) {
    auto reply = device.ask(header);
    if (!reply.ok() || reply.value.size() != length) return std::nullopt;
    return std::move(reply.value);
}

std::optional<int> BaseYear(Device& device) {
    const auto data = Data(device, Header::RequestBaseYear, 4);
    if (!data) return std::nullopt;
    int year = 0;
    for (const std::uint8_t c : *data) {
        if (c < '0' || c > '9') return std::nullopt;
        year = year * 10 + (c - '0');
    }
    return year;
}

std::optional<std::uint16_t> DateCode(Device& device, Header header) {
    const auto data = Data(device, header, 2);
    if (!data) return std::nullopt;
    return static_cast<std::uint16_t>((*data)[0] | (*data)[1] << 8);
}

}  // namespace

std::optional<std::string> DateText(std::uint16_t code, int baseYear) {
    const int day = code & 0x1F, month = code >> 5 & 0x0F, year = baseYear + (code >> 9 & 0x1F);
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return std::nullopt;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap) return std::nullopt;
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return std::string(text);
}

DeviceDetails ReadDetails(Device& device, DeviceCategory category) {
    DeviceDetails details;
    if (const auto sum = Data(device, Header::CalculateRomChecksum, 4))
        details.romChecksum = static_cast<std::uint32_t>((*sum)[0] | (*sum)[1] << 8 | (*sum)[2] << 16 |
                                                         static_cast<std::uint32_t>((*sum)[3]) << 24);
    if (const auto flags = Data(device, Header::RequestOptionFlags, 1))
        details.optionFlags = OptionFlagNames(category, (*flags)[0]);

    // A date is a count of years after the base year: without 170 it cannot be placed.
    const auto created = DateCode(device, Header::RequestCreationDate);
    const auto modified = DateCode(device, Header::RequestLastModificationDate);
    if (created || modified) {
        if (const auto base = BaseYear(device)) {
            if (created) details.created = DateText(*created, *base);
            if (modified) details.modified = DateText(*modified, *base);
        }
    }

    if (const auto storage = Storage(device); storage.ok()) details.dataStorage = storage.value;
    if (const auto mode = Data(device, Header::RequestAddressMode, 1))
        details.addressMode = AddressModeNames((*mode)[0]);
    return details;
}

}  // namespace devices
