#pragma once

#include "console/ConsoleContext.h"

// The group "CCTalk - rucno": three stored frames, composed from the edits, shown back in them,
// and sent by header 100.
class ManualFrames {
public:
    explicit ManualFrames(ConsoleContext& context) : m_context(context) {}

    // "-->": stores the edits into the chosen slot.
    void Button27Click();
    // Shows the chosen slot in the edits.
    void RadioGroup1Click();
    // Header 100: sends the chosen slot as it is; the reply is not shown.
    void Send();

private:
    ConsoleContext& m_context;
};
