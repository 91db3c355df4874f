#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cctalk/Transact.h"
#include "sequences/Sequence.h"

namespace sequences {

enum class Outcome { Passed, Failed, Error, Skipped };
// "ok", "FAIL", "ERROR", "skipped"
const char* OutcomeWord(Outcome outcome);

struct StepResult {
    std::string label;
    Outcome outcome = Outcome::Passed;
    double ms = 0;
    std::string expected, got;  // on a failure
    std::string message;        // on an error, or what an ask or control step heard
    std::string sent, reply;    // send steps: the bytes in hex
};

struct CaseResult {
    std::string name;
    Outcome outcome = Outcome::Passed;
    double ms = 0;
    std::string message;  // what failed first, or why it errored or was skipped
    std::vector<StepResult> steps;
    std::size_t stepsOmitted = 0;  // passed steps beyond what a case keeps
};

struct RunResult {
    std::string name, file;
    std::vector<CaseResult> cases;
    double ms = 0;
    bool interrupted = false;
    bool portLost = false;
    int count(Outcome outcome) const;
    // 0 all passed, 1 a case failed or errored, 2 the port was lost, 130 interrupted.
    int exitCode() const;
};

// A case keeps at most this many step results (failures first) so that a long repeat stays small.
constexpr std::size_t kMaxStepsKept = 10'000;

// What a run needs besides the link: a clock, sleeping, Ctrl+C, the operator and the control socket.
struct RunHooks {
    std::function<double()> nowMs;
    std::function<void(double ms)> sleepMs;
    std::function<bool()> stop;
    std::function<void(const std::string& text)> prompt;
    std::function<bool(const std::string& question)> ask;  // true for yes
    // Sends one line; false when the socket failed (answer says why), else answer is its reply.
    std::function<bool(const std::string& line, std::string& answer)> control;
    std::function<bool()> portAlive;
    // The line's rate when the run starts (0: the file's baud, else 9600); a baud switch that is
    // not verified goes back to it.
    long baudRate = 0;
};

// Hears the run as it goes, for output while it runs.
class RunListener {
public:
    virtual ~RunListener() = default;
    virtual void caseStarted(const std::string& name) { (void)name; }
    virtual void stepDone(const CaseResult& testCase, const StepResult& step) = 0;
    virtual void caseDone(const CaseResult& testCase) = 0;
};

// Runs every test case in order over the link (already open, with its checksum form set).
RunResult RunSequence(const Sequence& sequence, cctalk::Link& link, const RunHooks& hooks,
                      RunListener* listener = nullptr);

}  // namespace sequences
