#pragma once

#include <cstdint>
#include <string>

namespace cli {

// A LIST of channels "1,2,5-8" (1..16, ranges ascending) as a mask, bit n-1 for channel n. On a
// bad part, false and the error names that part.
bool ParseChannelList(const std::string& text, std::uint16_t& mask, std::string& error);

// The channels of a mask as a LIST, ranges of three or more joined: "1,2,5-8"; "none" for 0.
std::string ChannelListText(std::uint16_t mask);

}  // namespace cli
