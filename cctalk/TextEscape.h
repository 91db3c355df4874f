#pragma once

#include <string>

namespace cctalk {

// Device texts are bytes: what is not printable ASCII (and the backslash) shows as \xHH, so nothing
// garbles a terminal, a table or a report.
std::string Printable(const std::string& text);
// A JSON string of device bytes: bytes above 0x7F are taken as Latin-1, so the document stays valid
// UTF-8 whatever a device sent.
std::string JsonString(const std::string& text);
// A JSON string of a text that is UTF-8 already (this program's own words, a file's names): quotes,
// backslashes and control characters escaped, every other byte as it is.
std::string JsonText(const std::string& text);

}  // namespace cctalk
