#pragma once

#include <cstdint>

#include "console/ConsoleContext.h"

class BitPanels;

// The actions of the command list's headers that report success or failure with a fixed pair of
// texts. Returns false when the header is not one of them (nothing is read or sent then).
// A rejected input throws OperationError before anything is sent.
bool RunFixedTextAction(ConsoleContext& context, BitPanels& panels, std::uint8_t header,
                        std::uint8_t address);

// The actions that decode a reply into a text or into controls. Returns false when the header is
// not one of them.
bool RunDecodingAction(ConsoleContext& context, BitPanels& panels, std::uint8_t header, std::uint8_t address);
