#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "doctor/Checks.h"

namespace doctor {

struct DoctorSettings {
    std::string device;  // the port's device path, for the adapter check
    std::string sysRoot = "/sys";
    int rate = 9600;                      // the rate tried first
    std::optional<std::uint8_t> address;  // polled besides the usual default addresses
};

struct Report {
    std::optional<int> baud;  // the rate devices answered at
    std::vector<CheckResult> checks;
    std::vector<DeviceReport> devices;
    bool lineGone = false;  // the port closed mid-run; the checks after it did not run
    int framesSent = 0;
    double wireMs = 0;
};

// Coin acceptor, hoppers and bill validator: where devices sit unless someone moved them.
const std::vector<std::uint8_t>& UsualAddresses();

// Runs the checks after the port's own (adapter, echo, baud, checksum, timing, clash) on an open
// port, handing each result to onCheck as it is made. The checks that need answers are skipped when
// the echo failed. A port that closes mid-run ends the run there.
// The results join those already in report (the port's).
void RunDoctor(Probe& probe, const DoctorSettings& settings, const std::function<bool(int rate)>& setRate,
               const std::function<void(const CheckResult&)>& onCheck, Report& report);

// 0 when nothing failed, 1 when a check failed, 2 when the port went away.
int ExitCode(const Report& report);

// One check as the text form prints it: its line and, for a warning or failure, what to do.
std::string CheckText(const CheckResult& check);
// One line per check and the first thing to do.
std::string SummaryText(const Report& report);
// The whole report as one JSON document.
std::string ReportJson(const Report& report);

}  // namespace doctor
