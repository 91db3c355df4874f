/*
 * Turns a finished SuiteReport into plain text, JSON, JUnit XML or an HTML page, and puts a
 * finished string on disk. The formatters only read the report and share the verdict names and the
 * device fields, while escaping differs by format. A device that did not answer gets a one-line
 * text report, but the other formats still build their full frame around whatever results there
 * are. Writing is separate from formatting: WriteReportFile takes any string and reports trouble
 * as words instead of throwing for a failed system call.
 */
#include "conform/Reports.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pugixml.hpp>
#include <sstream>

#include "cctalk/TextEscape.h"

namespace conform {

namespace {

using cctalk::JsonString;
using cctalk::JsonText;
using cctalk::Printable;

// The order here is the order of the counts in the text summary and in JSON. Pass has to stay
// first, because JsonReport leaves out the comma at Pass and nowhere else.
constexpr Verdict kAllVerdicts[] = {Verdict::Pass, Verdict::Fail, Verdict::Warn, Verdict::Unsupported,
                                    Verdict::Skipped};

// Text as long as the width or longer comes back unchanged, with no space after it, so a column
// must be wider than its longest entry.
std::string Pad(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// Gives three decimals, so 1250 ms becomes "1.250". snprintf cuts the text to the buffer if a
// value is too long for it.
std::string Seconds(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", ms / 1000.0);
    return text;
}

std::string DeviceLine(const SuiteReport& report) {
    const DeviceInfo& d = report.device;
    std::string line = "device: address " + std::to_string(d.address) + ", " +
                       (d.category ? Printable(*d.category) : std::string("category not given"));
    // If only one of the two is known, the other shows as "-", so the reader can tell which is
    // missing.
    if (d.manufacturer || d.product)
        line += ", " + Printable(d.manufacturer.value_or("-")) + " " + Printable(d.product.value_or("-"));
    if (d.serial) line += ", serial " + *d.serial;
    // The kind is named only when the category does not explain the choice of rules. A device that
    // says "Changer" but was checked as a coin acceptor gets "(rules for Coin Acceptor)"; one that
    // says "Coin Acceptor" gets no note.
    if (!d.category || KindOfCategory(*d.category) != report.kind)
        line += std::string(" (rules for ") + KindName(report.kind) + ")";
    return line;
}

// Verdicts with a count of zero are listed too, so the line has the same shape for each report.
std::string Summary(const SuiteReport& report) {
    std::string text;
    for (Verdict v : kAllVerdicts)
        text += (text.empty() ? "" : ", ") + std::to_string(report.count(v)) + " " + VerdictName(v);
    return text;
}

std::string JsonOrNull(const std::optional<std::string>& text) {
    return text ? JsonString(*text) : "null";
}

// XML 1.0 takes no control characters besides tab and line ends.
std::string XmlSafe(const std::string& text) {
    // A carriage return becomes '?' as well. The cast matters where char is signed: without it the
    // bytes of UTF-8 sequences would be negative, count as less than 32 and be replaced.
    std::string out;
    for (char c : text) out += (static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\n') ? '?' : c;
    return out;
}

// Works in one pass over the input, so the '&' of an entity it has just written is not escaped
// again. Single quotes stay as they are, so the result suits element text and double-quoted
// attributes, not single-quoted ones.
std::string Html(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

// These words are more than labels: they are the keys of the JSON summary and the class names that
// the style sheet in HtmlReport selects on. Changing one means changing the styles and whatever
// reads the JSON.
const char* VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Pass:
            return "pass";
        case Verdict::Fail:
            return "fail";
        case Verdict::Warn:
            return "warn";
        case Verdict::Unsupported:
            return "unsupported";
        case Verdict::Skipped:
            return "skipped";
    }
    return "?";
}

std::string RuleLine(const RuleResult& result) {
    // The widths leave two spaces after the longest entries: "frame.silent-unknown-header" has 27
    // characters in a column of 29, "unsupported" has 11 in one of 13. A longer id needs a wider
    // column.
    return Pad(result.id, 29) + Pad(VerdictName(result.verdict), 13) + result.detail;
}

std::string NoAnswerLine(const SuiteReport& report) {
    return "address " + std::to_string(report.device.address) +
           " does not answer: nothing came back to a simple poll in either checksum form";
}

std::string TextReport(const SuiteReport& report) {
    if (!report.answered) return NoAnswerLine(report) + "\n";
    std::string text = DeviceLine(report) + "\n";
    for (const RuleResult& r : report.results) text += RuleLine(r) + "\n";
    for (const std::string& line : report.restored) text += "restored: " + line + "\n";
    return text + "summary: " + Summary(report) + "\n";
}

// The strings go through the JSON helpers, but the serial is inserted without quotes, so it has to
// hold the text of a JSON number. Missing fields become null rather than being left out.
std::string JsonReport(const SuiteReport& report) {
    const DeviceInfo& d = report.device;
    std::string json =
        "{\"device\":{\"address\":" + std::to_string(d.address) + ",\"category\":" + JsonOrNull(d.category) +
        ",\"manufacturer\":" + JsonOrNull(d.manufacturer) + ",\"product\":" + JsonOrNull(d.product) +
        ",\"serial\":" + (d.serial ? *d.serial : "null") + "},\"rules\":[";
    for (std::size_t i = 0; i < report.results.size(); ++i) {
        const RuleResult& r = report.results[i];
        // The comma is written before each entry but the first, so an empty result list still
        // gives a valid "[]".
        json += std::string(i ? "," : "") + "{\"id\":" + JsonText(r.id) + ",\"verdict\":\"" +
                VerdictName(r.verdict) + "\",\"detail\":" + JsonText(r.detail) +
                ",\"source\":" + JsonText(r.source) + "}";
    }
    json += "],\"summary\":{";
    for (Verdict v : kAllVerdicts)
        json += std::string(v == Verdict::Pass ? "" : ",") + "\"" + VerdictName(v) +
                "\":" + std::to_string(report.count(v));
    return json + "}}\n";
}

std::string JUnitReport(const SuiteReport& report) {
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    const std::string name = "cctalk conform " + std::to_string(report.device.address);
    // JUnit has no state for a warning, so Warn is in neither count and its test case passes; the
    // verdict and detail still show in system-out.
    const int skipped = report.count(Verdict::Unsupported) + report.count(Verdict::Skipped);
    pugi::xml_node suites = document.append_child("testsuites");
    pugi::xml_node suite = suites.append_child("testsuite");
    // A pugi::xml_node is a light handle, so the copies in this list still change the nodes in the
    // document.
    for (pugi::xml_node node : {suites, suite}) {
        node.append_attribute("name") = name.c_str();
        node.append_attribute("tests") = static_cast<int>(report.results.size());
        node.append_attribute("failures") = report.count(Verdict::Fail);
        node.append_attribute("errors") = 0;
        node.append_attribute("skipped") = skipped;
        node.append_attribute("time") = Seconds(report.ms).c_str();
    }
    for (const RuleResult& r : report.results) {
        pugi::xml_node node = suite.append_child("testcase");
        node.append_attribute("name") = r.id.c_str();
        // The part of the id before the dot becomes the group: "frame.ack" gives "conform.frame".
        // Without a dot, find returns npos and substr takes the whole id.
        node.append_attribute("classname") = ("conform." + r.id.substr(0, r.id.find('.'))).c_str();
        node.append_attribute("time") = Seconds(r.ms).c_str();
        if (r.verdict == Verdict::Fail) {
            pugi::xml_node failure = node.append_child("failure");
            failure.append_attribute("message") = XmlSafe(r.detail).c_str();
            failure.append_attribute("type") = "fail";
        } else if (r.verdict == Verdict::Unsupported || r.verdict == Verdict::Skipped) {
            node.append_child("skipped").append_attribute("message") =
                XmlSafe(std::string(VerdictName(r.verdict)) + ": " + r.detail).c_str();
        }
        const std::string out = std::string(VerdictName(r.verdict)) + ": " + r.detail + "\n" + r.statement +
                                " (" + r.source + ")\n";
        // pugixml escapes markup itself when it saves, so only the control characters have to be
        // dealt with here.
        node.append_child("system-out").text().set(XmlSafe(out).c_str());
    }
    std::ostringstream text;
    // The encoding is given explicitly so that the bytes match the UTF-8 promised in the
    // declaration.
    document.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
    return text.str();
}

std::string HtmlReport(const SuiteReport& report) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>ccTalk conformance: "
        "address " +
        std::to_string(report.device.address) +
        "</title>\n<style>\n"
        "body { font-family: sans-serif; margin: 2em; }\n"
        "table { border-collapse: collapse; width: 100%; }\n"
        "th, td { border: 1px solid #999; padding: 0.3em 0.6em; text-align: left; vertical-align: top; }\n"
        "tr.pass td.verdict { background: #8c8; }\n"
        "tr.fail td.verdict { background: #e66; }\n"
        "tr.warn td.verdict { background: #ec5; }\n"
        "tr.unsupported td.verdict { background: #ccc; }\n"
        "tr.skipped td.verdict { background: #9bd; }\n"
        "tr.pass { background: #efe; } tr.fail { background: #fdd; } tr.warn { background: #ffd; }\n"
        "tr.unsupported { background: #f4f4f4; } tr.skipped { background: #eef4fb; }\n"
        "</style>\n</head>\n<body>\n<h1>ccTalk conformance report</h1>\n";
    const DeviceInfo& d = report.device;
    // Only the value is escaped; the name goes in as it is, so it must be plain text like the
    // literals below.
    auto field = [](const std::string& name, const std::string& value) {
        return "<tr><th>" + name + "</th><td>" + Html(value) + "</td></tr>\n";
    };
    html += "<table class=\"device\">\n" + field("Address", std::to_string(d.address)) +
            field("Category", d.category ? Printable(*d.category) : "-") +
            field("Manufacturer", d.manufacturer ? Printable(*d.manufacturer) : "-") +
            field("Product", d.product ? Printable(*d.product) : "-") +
            field("Serial", d.serial.value_or("-")) +
            field("Summary", report.answered ? Summary(report) : NoAnswerLine(report)) + "</table>\n";
    html +=
        "<h2>Rules</h2>\n<table class=\"rules\">\n<thead><tr><th>Rule</th><th>Verdict</th><th>Detail</th>"
        "<th>Statement</th><th>Source</th></tr></thead>\n<tbody>\n";
    for (const RuleResult& r : report.results) {
        // Goes in unescaped, both as the row's class and as the cell's text, which works because
        // VerdictName returns plain words only.
        const std::string verdict = VerdictName(r.verdict);
        html += "<tr class=\"" + verdict + "\"><td>" + Html(r.id) + "</td><td class=\"verdict\">" + verdict +
                "</td><td>" + Html(r.detail) + "</td><td>" + Html(r.statement) + "</td><td>" +
                Html(r.source) + "</td></tr>\n";
    }
    return html + "</tbody>\n</table>\n</body>\n</html>\n";
}

std::string WriteReportFile(const std::string& path, const std::string& text) {
    std::string temp = path + ".XXXXXX";
    // mkstemp writes the chosen name over the X's in temp, so the later unlink and rename use the
    // real name. The file lies beside the target because rename cannot move a file to another file
    // system.
    const int fd = mkstemp(temp.data());
    if (fd < 0) return "cannot write " + path + ": " + std::strerror(errno);
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // write may take less than it was given: if it takes 4096 of 10000 bytes, the next pass
        // sends the other 5904. An interrupted call has written nothing and is simply repeated.
        const ssize_t written = ::write(fd, at, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            // Kept before the cleanup, because close and unlink may overwrite errno.
            const std::string why = std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return "cannot write " + path + ": " + why;
        }
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    // The report keeps the usual permissions of a new file rather than mkstemp's private ones.
#ifndef _WIN32
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
#endif
    // close can report a write error that came late, so its result counts too. If it fails, the
    // rename is not tried and the old report stays in place.
    if (::close(fd) != 0 || std::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        return "cannot write " + path + ": " + why;
    }
    return {};
}

}  // namespace conform
