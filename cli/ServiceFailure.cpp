#include "cli/ServiceFailure.h"

#include "cli/ServiceCommands.h"

namespace cli {

int Fail(DeviceIo& io, const std::string& line) {
    io.err << "cctalk: " << line << '\n';
    return 1;
}

std::string Why(std::uint8_t address, const std::string& what, devices::Outcome outcome) {
    if (outcome == devices::Outcome::NoReply) return NoReplyLine(address);
    return what + ": " + devices::OutcomeText(outcome);
}

}  // namespace cli
