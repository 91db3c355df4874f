#include "sequences/Reports.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <pugixml.hpp>

#include "cctalk/TextEscape.h"

namespace sequences {

namespace {

std::string Fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// XML 1.0 has no place for most control characters nor for bytes that are not UTF-8; names and
// texts from the file could hold either, and a JUnit reader must still load the report.
std::string XmlSafe(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out +=
                (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F ? '?' : static_cast<char>(c);
            ++i;
            continue;
        }
        const int length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        bool valid = length > 0 && c >= 0xC2 && c <= 0xF4 && i + length <= text.size();
        for (int k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (valid) {
            out.append(text, i, static_cast<std::size_t>(length));
            i += static_cast<std::size_t>(length);
        } else {
            out += '?';
            ++i;
        }
    }
    return out;
}

const char* CaseWord(Outcome outcome) {
    switch (outcome) {
        case Outcome::Passed:
            return "passed";
        case Outcome::Failed:
            return "failed";
        case Outcome::Error:
            return "error";
        case Outcome::Skipped:
            return "skipped";
    }
    return "";
}

std::string CaseLine(const CaseResult& testCase) {
    std::string line = testCase.outcome == Outcome::Passed    ? "passed  "
                       : testCase.outcome == Outcome::Skipped ? "skipped "
                                                              : "FAILED  ";
    line += testCase.name;
    if (testCase.outcome != Outcome::Skipped) line += " (" + Fixed(testCase.ms, 1) + " ms)";
    if (!testCase.message.empty() && testCase.outcome != Outcome::Passed) line += ": " + testCase.message;
    return line;
}

}  // namespace

std::string StepLine(const StepResult& step) {
    std::string word = OutcomeWord(step.outcome);
    word.resize(6, ' ');
    std::string line = "  " + word + step.label + " (" + Fixed(step.ms, 1) + " ms)";
    if (step.outcome == Outcome::Failed) line += ": expected " + step.expected + ", got " + step.got;
    if (step.outcome == Outcome::Error) line += ": " + step.message;
    if (step.outcome != Outcome::Passed && !step.sent.empty()) {
        line += "; sent " + step.sent;
        line += step.reply.empty() ? "; no reply" : "; reply " + step.reply;
    }
    return line;
}

std::string SummaryLine(const RunResult& result) {
    std::string line = std::to_string(result.count(Outcome::Passed)) + " passed, " +
                       std::to_string(result.count(Outcome::Failed)) + " failed";
    if (const int errors = result.count(Outcome::Error))
        line += ", " + std::to_string(errors) + (errors == 1 ? " error" : " errors");
    if (const int skipped = result.count(Outcome::Skipped))
        line += ", " + std::to_string(skipped) + " skipped";
    return line;
}

void TextReport::caseStarted(const std::string& name) {
    m_out << "case " << name << '\n';
}

void TextReport::stepDone(const CaseResult&, const StepResult& step) {
    m_out << StepLine(step) << '\n';
}

void TextReport::caseDone(const CaseResult& testCase) {
    m_out << CaseLine(testCase) << '\n';
    m_out.flush();
}

void JsonlReport::stepDone(const CaseResult& testCase, const StepResult& step) {
    m_out << "{\"type\":\"step\",\"case\":" << cctalk::JsonText(testCase.name)
          << ",\"step\":" << cctalk::JsonText(step.label) << ",\"result\":"
          << cctalk::JsonText(step.outcome == Outcome::Passed   ? "ok"
                              : step.outcome == Outcome::Failed ? "fail"
                                                                : "error")
          << ",\"ms\":" << Fixed(step.ms, 3);
    if (!step.sent.empty())
        m_out << ",\"sent\":" << cctalk::JsonText(step.sent) << ",\"reply\":" << cctalk::JsonText(step.reply);
    if (step.outcome == Outcome::Failed)
        m_out << ",\"expected\":" << cctalk::JsonText(step.expected)
              << ",\"got\":" << cctalk::JsonText(step.got);
    if (!step.message.empty()) m_out << ",\"message\":" << cctalk::JsonText(step.message);
    m_out << "}\n";
}

void JsonlReport::caseDone(const CaseResult& testCase) {
    m_out << "{\"type\":\"case\",\"case\":" << cctalk::JsonText(testCase.name)
          << ",\"result\":" << cctalk::JsonText(CaseWord(testCase.outcome))
          << ",\"ms\":" << Fixed(testCase.ms, 3);
    if (!testCase.message.empty()) m_out << ",\"message\":" << cctalk::JsonText(testCase.message);
    m_out << "}\n";
    m_out.flush();
}

std::string SummaryRecord(const RunResult& result) {
    return "{\"type\":\"summary\",\"name\":" + cctalk::JsonText(result.name) +
           ",\"passed\":" + std::to_string(result.count(Outcome::Passed)) +
           ",\"failed\":" + std::to_string(result.count(Outcome::Failed)) +
           ",\"errors\":" + std::to_string(result.count(Outcome::Error)) +
           ",\"skipped\":" + std::to_string(result.count(Outcome::Skipped)) +
           ",\"ms\":" + Fixed(result.ms, 3) + ",\"exit\":" + std::to_string(result.exitCode()) + "}";
}

std::string CheckWritable(const std::string& path) {
    struct stat info {};
    const bool existed = ::stat(path.c_str(), &info) == 0;
    if (existed && S_ISDIR(info.st_mode))
        return "cannot write the JUnit file " + path + ": it is a directory";
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (!file) return "cannot write the JUnit file " + path + ": " + std::strerror(errno);
    std::fclose(file);
    if (!existed) ::unlink(path.c_str());
    return {};
}

std::string WriteJUnit(const RunResult& result, const std::string& path) {
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    const int failures = result.count(Outcome::Failed), errors = result.count(Outcome::Error);
    const int skipped = result.count(Outcome::Skipped), tests = static_cast<int>(result.cases.size());
    const std::string seconds = Fixed(result.ms / 1000.0, 3);

    // The whole run and its one suite carry the same counts.
    pugi::xml_node suites = document.append_child("testsuites");
    pugi::xml_node suite = suites.append_child("testsuite");
    for (pugi::xml_node node : {suites, suite}) {
        node.append_attribute("name") = XmlSafe(result.name).c_str();
        node.append_attribute("tests") = tests;
        node.append_attribute("failures") = failures;
        node.append_attribute("errors") = errors;
        node.append_attribute("skipped") = skipped;
        node.append_attribute("time") = seconds.c_str();
    }
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    suite.append_attribute("timestamp") = stamp;
    suite.append_attribute("file") = XmlSafe(result.file).c_str();

    for (const CaseResult& testCase : result.cases) {
        pugi::xml_node node = suite.append_child("testcase");
        node.append_attribute("name") = XmlSafe(testCase.name).c_str();
        node.append_attribute("classname") = XmlSafe(result.name).c_str();
        node.append_attribute("time") = Fixed(testCase.ms / 1000.0, 3).c_str();
        const char* element = testCase.outcome == Outcome::Failed    ? "failure"
                              : testCase.outcome == Outcome::Error   ? "error"
                              : testCase.outcome == Outcome::Skipped ? "skipped"
                                                                     : nullptr;
        if (element) {
            pugi::xml_node verdict = node.append_child(element);
            verdict.append_attribute("message") = XmlSafe(testCase.message).c_str();
            if (testCase.outcome != Outcome::Skipped) verdict.append_attribute("type") = element;
        }
        if (testCase.steps.empty()) continue;
        std::string log;
        for (const StepResult& step : testCase.steps) log += StepLine(step) + "\n";
        if (testCase.stepsOmitted)
            log += "  (" + std::to_string(testCase.stepsOmitted) + " more passed steps not listed)\n";
        node.append_child("system-out").text().set(XmlSafe(log).c_str());
    }
    if (!document.save_file(path.c_str(), "  ", pugi::format_default, pugi::encoding_utf8))
        return "cannot write the JUnit file " + path;
    return {};
}

}  // namespace sequences
