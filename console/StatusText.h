#pragma once

#include <QString>
#include <cstdint>

// The words of a link status word, in the fixed order of its flags. "//  ACK" belongs to the
// whole word: only lsAck alone is a success.
QString StatusText(std::uint16_t status);

// The n-th comma-separated field of a text, counted from 1; empty for n = 0 or past the last
// field. Blanks stay in the field. Works on texts of any length.
QString FieldOf(const QString& text, int n);
