#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "cctalk/EncryptionSupport.h"
#include "cctalk/Transact.h"

namespace cli {

struct CliContext;

// "no valid reply: a wrong encryption code?": what a device with packet encryption does when the
// code is wrong is stay silent or answer in a cipher that does not add up.
constexpr const char* kWrongCodeWords = "no valid reply: a wrong encryption code?";

// Asks 111 with a short wait, in clear whatever the line's code: the standard promises it works
// unencrypted. Nothing when the device does not answer it (most devices without encryption).
std::optional<cctalk::EncryptionSupport> AskEncryptionSupport(cctalk::Link& link, std::uint8_t address);

// The one line for a verb that a device's command encryption or trusted mode rules out, e.g.
// "hopper 3 uses DES command encryption: paying out needs the maker's key; this tool can read its
// status but cannot dispense". kind is the device's kind in words ("hopper", "bill validator").
std::string MakersKeyLine(const cctalk::EncryptionSupport& support, const std::string& kind,
                          std::uint8_t address, const std::string& verb);
// Whether a verb still works on such a device: the ones that only read identity and status.
bool WorksWithoutMakersKey(const std::string& verb);

// Before a device verb's first command: the device's encryption is learnt (111), a verb that needs
// the maker's key stops with its one line, and with --bnv a first poll must answer with the code.
// Empty to go on; else the exit code, with the line on err.
std::optional<int> CheckEncryption(CliContext& context, cctalk::Link& link, std::ostream& err);

}  // namespace cli
