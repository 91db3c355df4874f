#pragma once

#include <QString>
#include <cstdint>

// The integer conversion of every text the operator types: an optional sign and decimal digits
// forming a signed 32-bit value, nothing else (no blanks, no hex, no empty text). A rejected text
// throws OperationError with the platform's message "'abc' is not a valid integer value".
std::int32_t StrToInt(const QString& text);
// The low 8 or 16 bits of the conversion: "300" gives 44, "-1" gives 255.
std::uint8_t StrToByte(const QString& text);
std::uint16_t StrToWord(const QString& text);
// Converts without throwing; false when rejected.
bool TryStrToInt(const QString& text, std::int32_t& value);
// The message quotes at most the first 255 characters of the text, then "...".
QString InvalidIntegerText(const QString& text);
