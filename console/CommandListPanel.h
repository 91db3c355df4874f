#pragma once

#include "console/ConsoleContext.h"

// The left column of page "CCTalk": the command list with its help texts and the device address.
class CommandListPanel {
public:
    explicit CommandListPanel(ConsoleContext& context);

    // Reads the help file into the help texts. A file that cannot be found or read is reported
    // once (a refused one, and the search goes on); with none read every entry shows an empty help.
    void LoadHelpTexts();
    // Shows the help of the selected entry.
    void ListBox1Click();
    // The address follows the scroll bar.
    void ScrollBar1Change();

private:
    ConsoleContext& m_context;
};
