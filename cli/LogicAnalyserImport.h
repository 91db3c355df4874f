#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "capture/LogicImport.h"

namespace cli {

// `cctalk import`: a logic analyser's recording of the line made into a capture for decode,
// the traffic page and Wireshark.
struct ImportCommand {
    enum class From { Sigrok, Saleae };
    From from = From::Saleae;
    std::string file;
    std::string channel;  // sigrok: the channel that carries the line
    std::uint32_t baud = 9600;
    bool baudGiven = false;
    std::string output;                    // the capture to write
    std::string sigrokCli = "sigrok-cli";  // the program run for sigrok files (found on PATH)
};

// Decodes a sigrok/PulseView .sr file with sigrok-cli's UART decoder on one channel.
cctalk::LogicImport ImportSigrok(const std::string& file, const std::string& channel, std::uint32_t baud,
                                 const std::string& sigrokCli = "sigrok-cli");

// Reads the file, writes the capture; one error line naming the place and exit 2 on bad input,
// nothing left at the output then. A summary line on out when done.
int RunImport(const ImportCommand& command, std::ostream& out, std::ostream& err);

}  // namespace cli
