#pragma once

#include <QString>

#include "cctalk/Frame.h"

// A slot holds at most this many data bytes (positions 4 to 254).
constexpr int kManualFrameMaxData = 251;

// Stores a hand-composed frame into a slot: destination, header and the comma-separated data.
// A comma ends a field, and so does the last character; a trailing comma adds nothing, line
// breaks are not separators. Throws OperationError when a text is rejected:
//  - a rejected destination or header leaves the slot as it was;
//  - a rejected data field leaves the bytes before it stored, counted by position 1 and Count
//    alike, so the slot always describes itself;
//  - more than kManualFrameMaxData values leave the slot as it was.
void ComposeManualFrame(cctalk::TCcFrame& slot, const QString& destination, const QString& header,
                        const QString& data);

struct ManualFrameTexts {
    QString destination;
    QString header;
    QString data;  // the data bytes joined by ","
};
ManualFrameTexts ShowManualFrame(const cctalk::TCcFrame& slot);

QString TooManyDataValuesText(int count);
