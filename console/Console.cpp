#include "console/Console.h"

// Placeholder until the console's controllers land: loads no help and runs no command.
struct Console::Impl {};

Console::Console(CcTalkPage&, SharedState&, cctalk::Link&, const ErrorReport&) : m_impl(std::make_unique<Impl>()) {}
Console::~Console() = default;
void Console::LoadHelpTexts() {}
void Console::ExecuteCommand(std::uint8_t) {}
