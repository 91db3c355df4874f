// The conformance reports: one small suite result with a rule of each verdict, in every form.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>

#include "conform/Reports.h"

namespace {

using conform::Verdict;

// Six results cover the five verdicts, with Fail twice, so a report that mixes up its counts
// shows: 1 pass, 2 fail, 1 warn, 1 unsupported, 1 skipped. The tests below rely on these numbers
// and on the order of the rules.
conform::SuiteReport Sample() {
    conform::SuiteReport report;
    report.device = {2, "Coin Acceptor", "VBS", "VB-COIN6", "655361"};
    report.kind = conform::kCoin;
    report.ms = 1500;
    const std::pair<const char*, Verdict> rules[] = {
        {"frame.ack", Verdict::Pass},       {"frame.resync", Verdict::Fail},
        {"timing.byte-gap", Verdict::Warn}, {"group.dates", Verdict::Unsupported},
        {"events.wrap", Verdict::Skipped},  {"ascii.245", Verdict::Fail},
    };
    // Each detail holds angle brackets, quotes and an ampersand, the characters that JSON, XML and
    // HTML have to escape. For frame.ack it reads: detail <of> "frame.ack" & more.
    for (const auto& [id, verdict] : rules)
        report.results.push_back({id, "statement of " + std::string(id), "part 1, 11.1", verdict,
                                  std::string("detail <of> \"") + id + "\" & more", 250, 10, false});
    return report;
}

TEST(ConformReports, TextHasALineARuleAndASummaryByVerdict) {
    const std::string text = conform::TextReport(Sample());
    // rfind from position 0 can match only at the very start, so this checks that the device line
    // opens the report.
    EXPECT_EQ(text.rfind("device: address 2, Coin Acceptor, VBS VB-COIN6, serial 655361\n", 0), 0u) << text;
    // The padding between the columns is part of the match, so a change of column width fails
    // here. The detail appears raw, since plain text needs no escaping.
    EXPECT_NE(text.find("\nframe.resync                 fail         detail <of> \"frame.resync\" & more\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nsummary: 1 pass, 2 fail, 1 warn, 1 unsupported, 1 skipped\n"), std::string::npos);
    // With answered false there is no table and no summary: the whole report is this one line,
    // built from the address alone.
    conform::SuiteReport silent;
    silent.device.address = 9;
    silent.answered = false;
    EXPECT_EQ(conform::TextReport(silent),
              "address 9 does not answer: nothing came back to a simple poll in either checksum form\n");
}

TEST(ConformReports, JsonHasTheDeviceTheRulesAndTheSummary) {
    conform::SuiteReport report = Sample();
    // Cut down to frame.ack so that the whole output can be compared. The summary then counts one
    // pass and still lists the other verdicts as 0.
    report.results.resize(1);
    // A device without a serial number must give null in the JSON, neither an empty string nor a
    // missing key.
    report.device.serial.reset();
    EXPECT_EQ(
        conform::JsonReport(report),
        "{\"device\":{\"address\":2,\"category\":\"Coin Acceptor\",\"manufacturer\":\"VBS\",\"product\":"
        "\"VB-COIN6\",\"serial\":null},\"rules\":[{\"id\":\"frame.ack\",\"verdict\":\"pass\",\"detail\":"
        "\"detail <of> \\\"frame.ack\\\" & more\",\"source\":\"part 1, 11.1\"}],\"summary\":{\"pass\":1,"
        "\"fail\":0,\"warn\":0,\"unsupported\":0,\"skipped\":0}}\n");
}

// JUnit has fewer outcomes than there are verdicts: a warning counts as passed, and unsupported
// and skipped both become skipped. That gives 6 tests, 2 failures and 2 skipped.
TEST(ConformReports, JUnitHasACaseARuleWithFailuresAndSkips) {
    pugi::xml_document doc;
    const std::string xml = conform::JUnitReport(Sample());
    ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
    const pugi::xml_node suite = doc.child("testsuites").child("testsuite");
    EXPECT_EQ(suite.attribute("tests").as_int(), 6);
    EXPECT_EQ(suite.attribute("failures").as_int(), 2);
    EXPECT_EQ(suite.attribute("skipped").as_int(), 2);
    std::map<std::string, std::string> kind;
    // The outcome is read from the child element of each case; one with neither a failure nor a
    // skipped child has passed.
    for (pugi::xml_node c : suite.children("testcase"))
        kind[c.attribute("name").value()] = c.child("failure")   ? "failure"
                                            : c.child("skipped") ? "skipped"
                                                                 : "passed";
    EXPECT_EQ(kind, (std::map<std::string, std::string>{{"frame.ack", "passed"},
                                                        {"frame.resync", "failure"},
                                                        {"timing.byte-gap", "passed"},
                                                        {"group.dates", "skipped"},
                                                        {"events.wrap", "skipped"},
                                                        {"ascii.245", "failure"}}));
    // The parser undoes the escaping, so the message must come back exactly as the raw detail that
    // Sample() put in.
    EXPECT_STREQ(suite.find_child_by_attribute("testcase", "name", "frame.resync")
                     .child("failure")
                     .attribute("message")
                     .value(),
                 "detail <of> \"frame.resync\" & more");
}

// The page is loaded with an XML parser, so its tags must be closed and nested properly, which is
// stricter than what a browser accepts.
TEST(ConformReports, HtmlIsOnePageWithARowARuleColouredByVerdict) {
    const std::string html = conform::HtmlReport(Sample());
    EXPECT_EQ(html.find("<script"), std::string::npos);
    // This matches the text anywhere in the page, so even a namespace or a plain link with that
    // scheme would fail.
    EXPECT_EQ(html.find("http"), std::string::npos);  // nothing fetched from elsewhere
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(html.c_str())) << html;
    const pugi::xml_node body = doc.child("html").child("body");
    // A vector rather than a map, so the rows must also come in the order of the results.
    std::vector<std::pair<std::string, std::string>> rows;
    for (pugi::xml_node tr :
         body.find_child_by_attribute("table", "class", "rules").child("tbody").children("tr"))
        rows.emplace_back(tr.first_child().text().get(), tr.attribute("class").value());
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{{"frame.ack", "pass"},
                                                                      {"frame.resync", "fail"},
                                                                      {"timing.byte-gap", "warn"},
                                                                      {"group.dates", "unsupported"},
                                                                      {"events.wrap", "skipped"},
                                                                      {"ascii.245", "fail"}}));
    // Each verdict has a colour of its own.
    for (const char* v : {"pass", "fail", "warn", "unsupported", "skipped"})
        EXPECT_NE(html.find(std::string("tr.") + v + " td.verdict { background: #"), std::string::npos) << v;
    // The first table describes the device, and its second row holds the category. The path
    // expects the rows directly under the table, without a tbody between, unlike the rules table.
    const std::string device = body.child("table").child("tr").next_sibling().child("td").text().get();
    EXPECT_EQ(device, "Coin Acceptor");
}

class ReportFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart; a folder left
        // behind under the same id is removed first.
        dir = std::filesystem::path(::testing::TempDir()) / ("conform_reports_" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Names only, sorted because a directory iterator gives its entries in no particular order.
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::filesystem::path dir;
};

TEST_F(ReportFile, IsWrittenWholeOrLeftAsItWas) {
    const std::string path = dir / "report.html";
    // An empty string means success, and otherwise the text says what went wrong. The second call
    // must replace the file, not append to it or refuse.
    EXPECT_EQ(conform::WriteReportFile(path, "first"), "");
    EXPECT_EQ(conform::WriteReportFile(path, "second"), "");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "second");
    // The report must be alone in the folder: no temporary file may stay beside it after two
    // writes.
    EXPECT_EQ(Listing(), std::vector<std::string>{"report.html"});
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IRGRP, 0u);  // not mkstemp's private mode

    // A folder in the way, and a folder that does not exist: an error, and nothing left behind.
    std::filesystem::create_directory(dir / "taken");
    EXPECT_NE(conform::WriteReportFile(dir / "taken", "x").find("cannot write"), std::string::npos);
    EXPECT_NE(conform::WriteReportFile(dir / "none" / "r.xml", "x").find("cannot write"), std::string::npos);
    // The listing also shows that the missing folder "none" was not created on the way to the
    // failure.
    EXPECT_EQ(Listing(), (std::vector<std::string>{"report.html", "taken"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "taken"));
}

}  // namespace
