#pragma once

#include <QString>

#include "cctalk/Commands.h"

// The eight counter steps of a digit-run input: each run of digits up to a non-digit is one field,
// converted to its low 8 bits; fields after the eighth are dropped. Two separators in a row give 0
// for the field between them. The text must end with a non-digit (the console appends "."); a
// text starting with a non-digit makes the first run empty, which throws OperationError.
cctalk::CounterSteps ParseDigitRun(const QString& text);
