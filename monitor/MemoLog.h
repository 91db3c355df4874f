#pragma once

#include "monitor/FrameTracker.h"

class QPlainTextEdit;

// The monitor's memo as a log: a tick's text goes in as one insertion at the end of the document,
// so the cost of a tick does not grow with the lines already shown. The font colour is the memo's
// text colour, one for the whole text, so changing it touches no character.
class MemoLog {
public:
    // The memo keeps at most this many lines (the last, unfinished one included).
    static constexpr int kMaxLines = 100000;

    explicit MemoLog(QPlainTextEdit* memo);

    // The memo is empty or its text ends in a line break.
    bool atLineStart() const;
    // Appends the batch's text and applies its colour; the view follows the end when it was there.
    void write(const MonitorText& batch);
    void clear();

private:
    void setColour(MonitorText::Colour colour);

    QPlainTextEdit* m_memo;
};
