#pragma once

#include <ostream>
#include <string>

#include "sequences/SequenceRunner.h"

namespace sequences {

// "  ok    LABEL (2.1 ms)" and, on failure, expected and got and the bytes in hex.
std::string StepLine(const StepResult& step);
// "N passed, M failed" over the test cases, then ", E error(s)" and ", K skipped" when there were any.
std::string SummaryLine(const RunResult& result);

// One line per step and per test case as the run goes.
class TextReport : public RunListener {
public:
    explicit TextReport(std::ostream& out) : m_out(out) {}
    void caseStarted(const std::string& name) override;
    void stepDone(const CaseResult& testCase, const StepResult& step) override;
    void caseDone(const CaseResult& testCase) override;

private:
    std::ostream& m_out;
};

// One JSON record per step and per test case as the run goes; SummaryRecord ends the run.
class JsonlReport : public RunListener {
public:
    explicit JsonlReport(std::ostream& out) : m_out(out) {}
    void stepDone(const CaseResult& testCase, const StepResult& step) override;
    void caseDone(const CaseResult& testCase) override;

private:
    std::ostream& m_out;
};
std::string SummaryRecord(const RunResult& result);

// An empty text when the JUnit file can be written at path; else why not. Leaves no file behind
// that was not there.
std::string CheckWritable(const std::string& path);
// The run as a JUnit XML file: one testsuite, one testcase per test case with its failure, error
// or skipped element and its step log. An empty text when written, else why not.
std::string WriteJUnit(const RunResult& result, const std::string& path);

}  // namespace sequences
