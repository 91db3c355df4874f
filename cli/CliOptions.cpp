/*
 * Turns command-line text into numbers; the other parsers all rest on ParseUnsigned, which refuses
 * text with any character that is no digit of the base.
 */
#include "cli/CliOptions.h"

#include <cctype>

#include "serial/Sio.h"

namespace cli {

bool ParseUnsigned(const std::string& text, int base, long long limit, long long& value) {
    // Twelve digits reach at most 2^48 - 1 in base 16, so the value cannot overflow and the limit
    // can wait until after the loop.
    if (text.empty() || text.size() > 12) return false;
    value = 0;
    for (char c : text) {
        // A character that is no digit maps to base itself and is refused below; F in base 10
        // gives 15 and is refused too.
        const int digit = std::isdigit(static_cast<unsigned char>(c))    ? c - '0'
                          : std::isxdigit(static_cast<unsigned char>(c)) ? std::tolower(c) - 'a' + 10
                                                                         : base;
        if (digit >= base) return false;
        value = value * base + digit;
    }
    return value <= limit;
}

bool ParseNumber(const std::string& text, long long limit, long long& value) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return ParseUnsigned(text.substr(2), 16, limit, value);
    return ParseUnsigned(text, 10, limit, value);
}

int BaudCodeOfRate(const std::string& text) {
    long long rate = 0;
    if (!ParseUnsigned(text, 10, 10'000'000, rate)) return -1;
    return serial::BaudCodeOfRate(rate);
}

bool ParseByte(const std::string& text, std::uint8_t& value) {
    long long number = 0;
    if (!ParseNumber(text, 255, number)) return false;
    value = static_cast<std::uint8_t>(number);
    return true;
}

}  // namespace cli
