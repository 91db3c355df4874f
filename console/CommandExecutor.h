#pragma once

#include <cstdint>

#include "console/ConsoleContext.h"

class BitPanels;
class ManualFrames;
class MemoryBlocks;

// Runs one command: the header (0: the selected entry), the address from "adresa", the action of
// the header. A missing selection or a rejected input is reported and ends the call before
// anything is sent.
class CommandExecutor {
public:
    CommandExecutor(ConsoleContext& context, BitPanels& panels, MemoryBlocks& memory, ManualFrames& frames)
        : m_context(context), m_panels(panels), m_memory(memory), m_frames(frames) {}

    void ExecuteCommand(std::uint8_t header);

private:
    std::uint8_t selectedHeader() const;
    void run(std::uint8_t header);

    ConsoleContext& m_context;
    BitPanels& m_panels;
    MemoryBlocks& m_memory;
    ManualFrames& m_frames;
};
