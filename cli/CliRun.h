#pragma once

#include <csignal>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cctalk/Transact.h"
#include "cli/CliApp.h"
#include "cli/CliOptions.h"

namespace cli {

// "status 0xHH NAMES": the set flags by name, or "ok" for none.
std::string StatusLine(std::uint16_t status);
// "reply B0 B1 ...": bytes 0 to Count of a framed reply; for a collecting read the bytes received
// (the area without its trailing zeros). Empty when there is nothing to show.
std::string ReplyLine(const cctalk::TCcFrame& reply, bool collecting);

// Empty when path is a file that can be read; else "cannot read PATH: REASON" with the system's reason.
std::string ReadProblem(const std::string& path);

// Opens the port as the window does: 8 data bits, no parity, one stop bit, DTR and RTS set.
bool OpenPort(serial::Sio& sio, int port, int baudCode);
// A port that would not open, for an error line: "NAME (DEVICE): REASON", with the device where it
// differs from the name given and the reason where the line gives one.
std::string PortFailure(serial::Sio& sio, int port, const std::string& name, const std::string& device);

// What the flags of a status that got no good answer mean, in words ("no echo: nothing loops the
// line back; is the bus interface connected?"); empty when there is nothing to explain.
std::string StatusWords(std::uint16_t status, std::uint8_t address);

// One transaction with source 1; prints its status and reply, returns the exit code. When err is
// given, a status that got no good answer is explained there in one line.
int RunSend(cctalk::Link& link, const CliCommand& command, std::ostream& out, std::ostream* err = nullptr);
// Simple polls, each timed; prints one JSON line, returns the exit code. The figures are over the
// answered polls only ("timeouts" counts the rest), null when none was. The run stops early when
// the port has gone (the line closed itself: the device or adapter went away) or stop is set; the
// line then covers the polls done, with "requested" and "stopped" added, and err says why.
// nowMs is the clock the polls are timed on (the steady clock when empty).
int RunLatency(cctalk::Link& link, const CliCommand& command, std::ostream& out, std::ostream& err,
               const StopFlag* stop = nullptr, std::function<double()> nowMs = {});
// The percentile (0..100) of ascending durations by nearest rank.
double Percentile(const std::vector<double>& sorted, double percent);

// The machine's serial ports and the devices COM1..COM11 stand for.
void ListPorts(std::ostream& out);

}  // namespace cli
