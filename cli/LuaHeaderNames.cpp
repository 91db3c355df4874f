// Build-time tool: writes the Wireshark dissector with the header names of cctalk/HeaderNames.cpp
// filled in, so the dissector and the decoder read one table.
//   cctalk-lua-names TEMPLATE OUTPUT
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "cctalk/HeaderNames.h"

namespace {

std::string LuaString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string HeaderTable() {
    std::ostringstream out;
    out << "{\n";
    for (int h = 0; h < 256; ++h)
        out << "    [" << h << "] = " << LuaString(cctalk::HeaderName(static_cast<std::uint8_t>(h))) << ",\n";
    out << "}";
    return out.str();
}

// Only the headers whose reply names differ from their table names.
std::string ReplyTable() {
    std::ostringstream out;
    out << "{\n";
    for (int h = 0; h < 256; ++h) {
        const auto header = static_cast<std::uint8_t>(h);
        const std::string_view bare = cctalk::ReplyName(header, 0), withData = cctalk::ReplyName(header, 1);
        if (bare == cctalk::HeaderName(header) && withData == cctalk::HeaderName(header)) continue;
        out << "    [" << h << "] = { [0] = " << LuaString(bare) << ", [1] = " << LuaString(withData)
            << " },\n";
    }
    out << "}";
    return out.str();
}

bool Fill(std::string& text, const std::string& marker, const std::string& table) {
    const std::string placeholder = "{} -- " + marker;
    const auto at = text.find(placeholder);
    if (at == std::string::npos) return false;
    text.replace(at, placeholder.size(), table);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: cctalk-lua-names TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    if (!in || !Fill(text, "@HEADER_NAMES@", HeaderTable()) || !Fill(text, "@REPLY_NAMES@", ReplyTable())) {
        std::cerr << "cctalk-lua-names: " << argv[1] << " is missing a name table marker\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "cctalk-lua-names: cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
