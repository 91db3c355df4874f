#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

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

// True when the arguments' command word is doctor.
bool IsDoctorCommand(const std::vector<std::string>& args);
// The error line when the arguments are wrong.
bool ParseDoctorCommand(const std::vector<std::string>& args, DoctorCommand& command, std::string& error);
std::string DoctorUsage();
// What doctor does and how it exits, for the full help.
std::string DoctorHelp();

// Runs the checks; 0 when none failed, 1 when one did, 2 for usage errors, a port that cannot be
// opened or one that went away mid-run (the checks done so far printed first).
int RunDoctorCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace cli
