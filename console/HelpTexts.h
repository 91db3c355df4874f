#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

using HelpTable = std::array<std::optional<QStringList>, 256>;

// Splits a text file into lines at CR LF, LF or CR; a final line break ends the last line and
// starts no new one. Valid UTF-8 is decoded as such, anything else byte for byte.
QStringList SplitHelpLines(const QByteArray& data);

// Walks the lines of a help file into sections. Only the header line of the number expected next
// ("[255]" first, then one lower each time, "[0]" last) opens a section; every other line belongs
// to the section that is open, or to none before the first. Lines are kept exactly as read.
void BuildHelpTexts(const QStringList& lines, HelpTable& texts);

// Where the help file is looked for, in order: the current directory, beside the executable,
// the installed data directory.
QStringList HelpFileCandidates();

// The lines of the first candidate that can be read. Throws OperationError with the file-open
// report when none can.
QStringList ReadHelpFile(const QStringList& candidates);

// What the help memo shows for a header: each line followed by a line break, or the empty text
// when the header has no section.
QString HelpTextOf(const HelpTable& texts, std::uint8_t header);
