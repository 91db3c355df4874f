#pragma once

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cctalk/PacketCipher.h"

namespace cli {

// `cctalk run FILE`: a test sequence from a file, pass or fail per step.
struct RunOptions {
    std::string file;
    std::string junit;                        // empty: no JUnit file
    bool jsonl = false;                       // --format jsonl
    std::map<std::string, std::string> vars;  // --var NAME=VALUE, over the file's vars
    std::string control;                      // --control SOCKET, over the file's control key
    std::optional<bool> assume;               // --assume yes|no answers every ask
    // The global options when given on the command line; the file's keys stand in otherwise.
    std::optional<std::string> port;
    std::optional<int> baud;
    bool crc16 = false;
    // --bnv: the code of every device the sequence talks to, over the file's bnv
    std::optional<cctalk::EncryptionCode> bnv;
};

// What the run needs from its process: Ctrl+C, and whether an operator sits at the terminal.
struct RunEnvironment {
    std::function<bool()> stop;
    bool terminal = false;            // standard input is a terminal an operator can answer at
    std::istream* answers = nullptr;  // where ask reads y or n
};

// Reads and checks the file, opens the port, runs, reports; the exit code (0 all passed, 1 a case
// failed, 2 a bad file, usage or port, 130 interrupted).
int RunSequenceCommand(const RunOptions& options, std::ostream& out, std::ostream& err,
                       const RunEnvironment& env);

}  // namespace cli
