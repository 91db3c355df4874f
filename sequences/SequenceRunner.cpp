#include "sequences/SequenceRunner.h"

#include <algorithm>
#include <map>

#include "sequences/DeviceSteps.h"
#include "sequences/SequenceReader.h"
#include "sequences/ServiceSteps.h"
#include "sequences/StepMatcher.h"

namespace sequences {

const char* OutcomeWord(Outcome outcome) {
    switch (outcome) {
        case Outcome::Passed:
            return "ok";
        case Outcome::Failed:
            return "FAIL";
        case Outcome::Error:
            return "ERROR";
        case Outcome::Skipped:
            return "skipped";
    }
    return "";
}

int RunResult::count(Outcome outcome) const {
    return static_cast<int>(std::count_if(cases.begin(), cases.end(),
                                          [outcome](const CaseResult& c) { return c.outcome == outcome; }));
}

int RunResult::exitCode() const {
    if (interrupted) return 130;
    if (portLost) return 2;
    return count(Outcome::Failed) + count(Outcome::Error) > 0 ? 1 : 0;
}

namespace {

enum class Flow { Next, EndCase, EndRun };

std::string Label(const Step& step) {
    if (!step.name.empty()) return step.name;
    switch (step.kind) {
        case Step::Kind::Send:
            return "send " + std::to_string(step.address) + " " + std::to_string(step.header);
        case Step::Kind::Wait:
            return "wait " + std::to_string(step.waitMs) + " ms";
        case Step::Kind::Repeat:
            return "repeat";
        case Step::Kind::Prompt:
            return "prompt";
        case Step::Kind::Ask:
            return "ask: " + step.text;
        case Step::Kind::Control:
            return "control: " + step.text;
        case Step::Kind::Info:
            return "info " + std::to_string(step.address);
        case Step::Kind::Selfcheck:
            return "selfcheck " + std::to_string(step.address);
        case Step::Kind::Inhibit:
            return "inhibit " + std::to_string(step.address);
        case Step::Kind::Credits:
            return "credits " + std::to_string(step.address);
        case Step::Kind::Bills:
            return "bills " + std::to_string(step.address);
        case Step::Kind::Payout:
            return "payout " + std::to_string(step.address) + " " + std::to_string(step.device.coins);
        default:
            // The service steps name themselves, from the same list that dispatches them.
            return ServiceLabel(step);
    }
}

class Runner {
public:
    Runner(const Sequence& sequence, cctalk::Link& link, const RunHooks& hooks, RunListener* listener)
        : m_sequence(sequence),
          m_link(link),
          m_hooks(hooks),
          m_listener(listener),
          m_devices(link, hooks),
          m_service(link, hooks, hooks.baudRate ? hooks.baudRate : sequence.baud.value_or(9600)) {}

    RunResult run() {
        RunResult result;
        result.name = m_sequence.name;
        result.file = m_sequence.file;
        const double start = m_hooks.nowMs();
        bool ended = false;
        std::string skipWhy;
        for (const TestCase& testCase : m_sequence.tests) {
            CaseResult current;
            current.name = testCase.name;
            if (ended) {
                current.outcome = Outcome::Skipped;
                current.message = skipWhy;
                result.cases.push_back(std::move(current));
                if (m_listener) m_listener->caseDone(result.cases.back());
                continue;
            }
            if (m_listener) m_listener->caseStarted(testCase.name);
            m_case = &current;
            const double caseStart = m_hooks.nowMs();
            const Flow flow = steps(testCase.steps, "");
            current.ms = m_hooks.nowMs() - caseStart;
            result.cases.push_back(std::move(current));
            if (m_listener) m_listener->caseDone(result.cases.back());
            const bool failed = result.cases.back().outcome != Outcome::Passed;
            if (flow == Flow::EndRun || m_interrupted || m_portLost || (failed && m_sequence.stopOnFailure)) {
                ended = true;
                skipWhy = m_interrupted ? "not run: interrupted"
                          : m_portLost  ? "not run: the serial port was lost"
                                        : "not run: an earlier case failed (stop_on_failure)";
            }
        }
        result.ms = m_hooks.nowMs() - start;
        result.interrupted = m_interrupted;
        result.portLost = m_portLost;
        return result;
    }

private:
    Flow steps(const std::vector<Step>& list, const std::string& prefix) {
        for (const Step& step : list) {
            if (m_hooks.stop && m_hooks.stop()) return interrupt(prefix + Label(step), 0);
            const Flow flow = step.kind == Step::Kind::Repeat ? repeat(step, prefix) : one(step, prefix);
            if (flow != Flow::Next) return flow;
        }
        return Flow::Next;
    }

    Flow repeat(const Step& step, const std::string& prefix) {
        for (long i = 1; i <= step.times; ++i) {
            const std::string inner = prefix + (step.name.empty() ? "" : step.name + " ") + "[" +
                                      std::to_string(i) + "/" + std::to_string(step.times) + "] ";
            const Flow flow = steps(step.steps, inner);
            if (flow != Flow::Next) return flow;
        }
        return Flow::Next;
    }

    Flow one(const Step& step, const std::string& prefix) {
        StepResult result;
        result.label = prefix + Label(step);
        const double start = m_hooks.nowMs();
        switch (step.kind) {
            case Step::Kind::Send:
                send(step, result);
                break;
            case Step::Kind::Wait:
                if (!sleep(step.waitMs)) return interrupt(result.label, m_hooks.nowMs() - start);
                break;
            case Step::Kind::Prompt:
                if (m_hooks.prompt) m_hooks.prompt(resolved(step.text));
                break;
            case Step::Kind::Ask:
                if (!m_hooks.ask || !m_hooks.ask(resolved(step.text))) {
                    result.outcome = Outcome::Failed;
                    result.expected = "yes";
                    result.got = "no";
                }
                break;
            case Step::Kind::Control:
                control(step, result);
                break;
            case Step::Kind::Repeat:
                break;
            default:
                if (IsServiceStep(step.kind))
                    m_service.run(step, result);
                else
                    m_devices.run(step, result);
                break;
        }
        // A line that closed itself has lost its device or adapter; nothing later can run.
        if (result.outcome != Outcome::Passed && step.kind != Step::Kind::Control &&
            step.kind != Step::Kind::Ask && m_hooks.portAlive && !m_hooks.portAlive()) {
            m_portLost = true;
            result.outcome = Outcome::Error;
            result.message = "the serial port was lost";
        }
        // A device step that Ctrl+C cut short ended for that reason, whatever it had seen so far.
        if (m_hooks.stop && m_hooks.stop() && step.kind != Step::Kind::Send)
            return interrupt(result.label, m_hooks.nowMs() - start);
        result.ms = m_hooks.nowMs() - start;
        return record(step, std::move(result));
    }

    Flow record(const Step& step, StepResult result) {
        CaseResult& c = *m_case;
        if (result.outcome == Outcome::Failed && c.outcome == Outcome::Passed) {
            c.outcome = Outcome::Failed;
            c.message = "step '" + result.label + "': expected " + result.expected + ", got " + result.got;
        }
        if (result.outcome == Outcome::Error && c.outcome != Outcome::Error) {
            c.outcome = Outcome::Error;
            c.message = "step '" + result.label + "': " + result.message;
        }
        const Outcome outcome = result.outcome;
        if (m_listener) m_listener->stepDone(c, result);
        if (c.steps.size() < kMaxStepsKept ||
            (outcome != Outcome::Passed && c.steps.size() < 2 * kMaxStepsKept))
            c.steps.push_back(std::move(result));
        else
            ++c.stepsOmitted;
        if (outcome == Outcome::Error) return m_portLost ? Flow::EndRun : Flow::EndCase;
        if (outcome == Outcome::Failed && !step.continueOnFailure)
            return m_sequence.stopOnFailure ? Flow::EndRun : Flow::EndCase;
        return Flow::Next;
    }

    Flow interrupt(const std::string& label, double ms) {
        m_interrupted = true;
        StepResult result;
        result.label = label;
        result.outcome = Outcome::Error;
        result.ms = ms;
        result.message = "interrupted";
        Step none;
        record(none, std::move(result));
        return Flow::EndRun;
    }

    // Sleeps in slices so that Ctrl+C ends a long wait at once; false when it did.
    bool sleep(double ms) {
        const double end = m_hooks.nowMs() + ms;
        for (double left = ms; left > 0; left = end - m_hooks.nowMs()) {
            if (m_hooks.stop && m_hooks.stop()) return false;
            m_hooks.sleepMs(std::min(left, 50.0));
        }
        return true;
    }

    std::string resolved(const std::string& text) const {
        std::string out, reason;
        return Substitute(text, m_saved, true, out, reason) ? out : text;
    }

    void control(const Step& step, StepResult& result) {
        std::string answer;
        const std::string line = resolved(step.text);
        if (!m_hooks.control || !m_hooks.control(line, answer)) {
            result.outcome = Outcome::Error;
            result.message = "control socket: " + (answer.empty() ? std::string("not connected") : answer);
            return;
        }
        result.message = answer;
        if (answer != "ok") {
            result.outcome = Outcome::Failed;
            result.expected = "ok";
            result.got = "\"" + answer + "\"";
        }
    }

    void send(const Step& step, StepResult& result);

    const Sequence& m_sequence;
    cctalk::Link& m_link;
    const RunHooks& m_hooks;
    RunListener* m_listener;
    DeviceSteps m_devices;
    ServiceSteps m_service;
    CaseResult* m_case = nullptr;
    Vars m_saved;  // replies kept by save, as hex, for the steps after them
    bool m_interrupted = false;
    bool m_portLost = false;
};

void Runner::send(const Step& step, StepResult& result) {
    // Patterns that use a saved reply are read now that it is known.
    std::vector<std::uint8_t> data = step.data;
    Expect expect = step.expect;
    std::string reason;
    BytePattern pattern;
    if (!step.dataTemplate.empty()) {
        if (!ParseBytes(resolved(step.dataTemplate), false, pattern, reason) || pattern.size() > 255) {
            result.outcome = Outcome::Failed;
            result.expected = "data bytes";
            result.got = reason.empty() ? "more than 255 bytes" : reason;
            return;
        }
        data.assign(pattern.begin(), pattern.end());
    }
    if (!expect.dataTemplate.empty()) {
        if (!ParseBytes(resolved(expect.dataTemplate), true, pattern, reason)) {
            result.outcome = Outcome::Failed;
            result.expected = "a data pattern";
            result.got = reason;
            return;
        }
        expect.data = pattern;
    }
    if (!expect.textTemplate.empty()) expect.text = resolved(expect.textTemplate);

    const cctalk::TCcFrame request = cctalk::MakeRequest(step.address, step.header, data.data(), data.size());
    result.sent =
        Hex(std::vector<std::uint8_t>(request.Bytes.begin(), request.Bytes.begin() + request.Count));
    const cctalk::EmptyReads firstByte = m_link.firstByte;
    if (step.timeoutMs) m_link.firstByte = {std::max(1, *step.timeoutMs / cctalk::kWaitMs), cctalk::kWaitMs};
    cctalk::TCcFrame reply;
    Verdict verdict;
    double elapsed = 0;
    for (int attempt = 0; attempt <= step.retries; ++attempt) {
        const double start = m_hooks.nowMs();
        cctalk::Transact(m_link, request, reply);
        elapsed = m_hooks.nowMs() - start;
        verdict = MatchReply(expect, reply, elapsed);
        const bool again = !verdict.ok && (reply.Status & (cctalk::lsBusy | cctalk::lsTimeout));
        if (!again || (m_hooks.stop && m_hooks.stop())) break;
    }
    m_link.firstByte = firstByte;
    if (reply.Count > 0)
        result.reply =
            Hex(std::vector<std::uint8_t>(reply.Bytes.begin(), reply.Bytes.begin() + reply.Count + 1));
    if (!step.save.empty()) m_saved[step.save] = Hex(ReplyData(reply));
    if (verdict.ok) return;
    if ((reply.Status & cctalk::lsNoEcho) && expect.status != Expect::Status::Any) {
        result.outcome = Outcome::Error;
        result.message = "the link failed: no echo of the request from the bus interface";
        return;
    }
    result.outcome = Outcome::Failed;
    result.expected = verdict.expected;
    result.got = verdict.got;
}

}  // namespace

RunResult RunSequence(const Sequence& sequence, cctalk::Link& link, const RunHooks& hooks,
                      RunListener* listener) {
    Runner runner(sequence, link, hooks, listener);
    return runner.run();
}

}  // namespace sequences
