#pragma once

#include <cstdint>
#include <string_view>

namespace cctalk {

// The name of a ccTalk header as the public protocol tables call it ("Simple poll" for 254);
// a header with no public name reads "Header N". The view refers to static storage.
std::string_view HeaderName(std::uint8_t header);

// The name of a frame sent to the host: header 0 is an ACK when it carries no data and a
// "Reply" otherwise, 5 a NAK and 6 BUSY; other headers keep their table names.
std::string_view ReplyName(std::uint8_t header, std::size_t dataCount);

}  // namespace cctalk
