#pragma once

#include <QStringList>
#include <cstdint>

// The entries of the command list, in the order the page shows them. Each starts with its
// header number in three digits.
const QStringList& CommandEntries();

// The header of an entry: its first three characters by the integer conversion, low 8 bits.
// Throws OperationError when they are not a number.
std::uint8_t HeaderOfEntry(const QString& entry);
