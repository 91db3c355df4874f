#include "cctalk/TextEscape.h"

#include <cstdio>

namespace cctalk {

namespace {
void AppendEscape(std::string& out, const char* format, unsigned char c) {
    char escape[8];
    std::snprintf(escape, sizeof escape, format, c);
    out += escape;
}
}  // namespace

std::string Printable(const std::string& text) {
    std::string shown;
    for (const unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '\\')
            shown += static_cast<char>(c);
        else
            AppendEscape(shown, "\\x%02X", c);
    }
    return shown;
}

std::string JsonString(const std::string& text) {
    std::string json = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            json += static_cast<char>(c);
        } else {
            AppendEscape(json, "\\u%04X", c);
        }
    }
    return json + "\"";
}

std::string JsonText(const std::string& text) {
    std::string json = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += static_cast<char>(c);
        } else if (c == '\n') {
            json += "\\n";
        } else if (c < 0x20) {
            AppendEscape(json, "\\u%04x", c);
        } else {
            json += static_cast<char>(c);
        }
    }
    return json + "\"";
}

}  // namespace cctalk
