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

// Where the help file is looked for, in order: the current directory, beside the executable, the
// data folder relative to the executable (an installed or relocated bin/), the configured data
// folder. No path twice.
QStringList HelpFileCandidates();

// The largest help file read. The shipped one is about 30 kB; a file far beyond it is a mistake
// (or a device behind a link) and would only eat memory.
inline constexpr qint64 kHelpFileLimit = 1024 * 1024;

struct HelpFileRead {
    std::optional<QStringList> lines;  // the lines of the file read; absent when none was
    QString path;                      // the file they came from
    QStringList refused;  // the file-open report of each candidate that is there but was not read
};

// Reads the first candidate that is a regular file of at most `limit` bytes. Anything else there
// (a pipe, a device, a directory, a larger file, one we may not read) is refused without waiting
// on it and the next candidate is tried.
HelpFileRead ReadHelpFile(const QStringList& candidates, qint64 limit = kHelpFileLimit);

// The one report of a help file read: the refusals if any, else the file-open report of the
// missing file; empty when a file was read and nothing was refused.
QString HelpFileReport(const HelpFileRead& read);

// What the help memo shows for a header: each line followed by a line break, or the empty text
// when the header has no section.
QString HelpTextOf(const HelpTable& texts, std::uint8_t header);
