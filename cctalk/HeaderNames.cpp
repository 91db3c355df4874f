#include "cctalk/HeaderNames.h"

#include "cctalk/Header.h"

#include <array>
#include <string>

namespace cctalk {

namespace {

struct Named {
    Header header;
    const char* name;
};

constexpr Named kNamed[] = {
#define CCTALK_HEADER_NAME(number, name, text) {Header::name, text},
    CCTALK_HEADERS(CCTALK_HEADER_NAME)
#undef CCTALK_HEADER_NAME
};

struct Table {
    std::array<std::string, 256> names;
    Table() {
        for (int h = 0; h < 256; ++h) names[h] = "Header " + std::to_string(h);
        for (const Named& n : kNamed) names[ToByte(n.header)] = n.name;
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
        case ToByte(Header::Reply):
            return dataCount == 0 ? std::string_view("ACK") : std::string_view("Reply");
        case ToByte(Header::Nak):
            return "NAK";
        case ToByte(Header::Busy):
            return "BUSY";
        default:
            return HeaderName(header);
    }
}

}  // namespace cctalk
