#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace cli {

// `cctalk doctor`: what is wrong with a link, check by check, in words.
struct DoctorCommand {
    enum class Format { Text, Json };
    std::string port = "COM1";
    std::string device;
    int rate = 9600;  // tried first; the other common rates follow when nothing answers
    std::optional<std::uint8_t> address;
    Format format = Format::Text;
    std::string sysRoot = "/sys";
};

// Runs the checks; 0 when none failed, 1 when one did, 2 for a port that cannot be opened or one
// that went away mid-run (the checks done so far printed first).
int RunDoctor(const DoctorCommand& command, std::ostream& out, std::ostream& err);

}  // namespace cli
