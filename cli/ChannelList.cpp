#include "cli/ChannelList.h"

#include "cli/CliOptions.h"

namespace cli {

namespace {
bool ParseChannel(const std::string& text, int& channel) {
    long long value = 0;
    if (!ParseUnsigned(text, 10, 16, value) || value < 1) return false;
    channel = static_cast<int>(value);
    return true;
}
}  // namespace

bool ParseChannelList(const std::string& text, std::uint16_t& mask, std::string& error) {
    mask = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string part =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t dash = part.find('-');
        int first = 0, last = 0;
        const bool good = dash == std::string::npos
                              ? ParseChannel(part, first) && ParseChannel(part, last)
                              : ParseChannel(part.substr(0, dash), first) &&
                                    ParseChannel(part.substr(dash + 1), last) && first <= last;
        if (!good) {
            error = "bad part '" + part + "' in the list '" + text + "': channels are 1..16, ranges like 5-8";
            return false;
        }
        for (int channel = first; channel <= last; ++channel)
            mask |= static_cast<std::uint16_t>(1u << (channel - 1));
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

std::string ChannelListText(std::uint16_t mask) {
    std::string text;
    for (int channel = 1; channel <= 16;) {
        if (!(mask & (1u << (channel - 1)))) {
            ++channel;
            continue;
        }
        int last = channel;
        while (last < 16 && (mask & (1u << last))) ++last;
        if (!text.empty()) text += ',';
        text += std::to_string(channel);
        if (last - channel >= 2) {
            text += '-' + std::to_string(last);
        } else if (last > channel) {
            text += ',' + std::to_string(last);
        }
        channel = last + 1;
    }
    return text.empty() ? "none" : text;
}

}  // namespace cli
