// cctalk conform against the virtual bus as real processes: the coin acceptor's report in every
// form, and the command's bad input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <pugixml.hpp>
#include <regex>
#include <set>

#include "tests/cli/ProgramRun.h"
#include "vbus/VbusProcess.h"

namespace {

using testsupport::ProgramRun;
using testsupport::RunProgram;

class ConformOnVbus : public ::testing::Test {
protected:
    void SetUp() override { start({}); }
    void start(const std::vector<std::string>& faults) {
        dir = std::filesystem::path(::testing::TempDir()) / ("conform_vbus_" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // No coin or bill comes on the bus's own clock while a counter is watched.
        std::vector<std::string> args{"--quiet",   "--only",   "--link",      (dir / "bus").string(),
                                      "--control", control(),  "--credit-ms", "0",
                                      "--bill-ms", "0",        "--device",    "coin:2",
                                      "--device",  "hopper:3", "--device",    "bill:40"};
        for (const std::string& fault : faults) args.insert(args.end(), {"--fault", fault});
        bus = std::make_unique<vbus::VbusProcess>(CCTALK_VBUS, args);
        ASSERT_TRUE(bus->started()) << bus->error();
    }
    void TearDown() override {
        if (bus) {
            EXPECT_EQ(bus->stop(), 0);
        }
        std::filesystem::remove_all(dir);
    }
    std::string control() const { return (dir / "control").string(); }
    ProgramRun conform(std::vector<std::string> more) {
        std::vector<std::string> args{"--port", bus->link(), "conform"};
        args.insert(args.end(), more.begin(), more.end());
        return RunProgram(args);
    }

    std::filesystem::path dir;
    std::unique_ptr<vbus::VbusProcess> bus;
};

// Verdicts by rule id from the JSON report.
std::map<std::string, std::string> Verdicts(const std::string& json) {
    std::map<std::string, std::string> verdicts;
    static const std::regex rule("\\{\"id\":\"([^\"]+)\",\"verdict\":\"([a-z]+)\"");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), rule); it != std::sregex_iterator(); ++it)
        verdicts[(*it)[1]] = (*it)[2];
    return verdicts;
}

// The complete virtual devices follow every rule: an optional group they do not offer is
// unsupported, and a rule may be skipped only where `skips` allows it.
// Timed on a shared machine, these see the host's own late wake-ups too: a warning is no fault
// of the device, and wall-clock times are not for tests to assert.
const std::set<std::string> timed{"timing.byte-gap", "timing.simple-poll", "mdces.address-poll"};

void ExpectConformant(const std::map<std::string, std::string>& verdicts, const std::set<std::string>& skips,
                      const std::string& report) {
    EXPECT_GT(verdicts.size(), 45u);
    for (const auto& [id, verdict] : verdicts) {
        SCOPED_TRACE(id + "\n" + report);
        if (timed.count(id))
            EXPECT_NE(verdict, "skipped");
        else if (id.rfind("group.", 0) == 0)
            EXPECT_TRUE(verdict == "pass" || verdict == "unsupported");
        else
            EXPECT_EQ(verdict, skips.count(id) ? "skipped" : "pass");
    }
}

TEST_F(ConformOnVbus, TheCoinAcceptorPassesInEveryReport) {
    const std::string junit = (dir / "conform.xml").string(), html = (dir / "conform.html").string();
    const ProgramRun run =
        conform({"2", "--format", "json", "--control", control(), "--junit", junit, "--html", html});
    const auto verdicts = Verdicts(run.out);
    EXPECT_NE(
        run.out.find("\"device\":{\"address\":2,\"category\":\"Coin Acceptor\",\"manufacturer\":\"VBS\""),
        std::string::npos)
        << run.out;
    ExpectConformant(verdicts, {}, run.out);
    bool failed = false;
    for (const auto& [id, verdict] : verdicts) failed = failed || verdict == "fail";
    EXPECT_EQ(run.exitCode, failed ? 1 : 0) << run.err;

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(junit.c_str()));
    std::size_t cases = 0, failures = 0;
    for (pugi::xml_node c : doc.child("testsuites").child("testsuite").children("testcase")) {
        ++cases;
        failures += !c.child("failure").empty();
        EXPECT_EQ(verdicts.at(c.attribute("name").value()) == "fail", !c.child("failure").empty());
    }
    EXPECT_EQ(cases, verdicts.size());
    EXPECT_EQ(doc.child("testsuites").attribute("failures").as_uint(), failures);

    pugi::xml_document page;
    ASSERT_TRUE(page.load_file(html.c_str()));
    std::size_t rows = 0;
    for (pugi::xml_node tr : page.child("html")
                                 .child("body")
                                 .find_child_by_attribute("table", "class", "rules")
                                 .child("tbody")
                                 .children("tr")) {
        ++rows;
        EXPECT_EQ(tr.attribute("class").value(), verdicts.at(tr.first_child().text().get()));
    }
    EXPECT_EQ(rows, verdicts.size());
}

TEST_F(ConformOnVbus, TheHopperAndTheBillValidatorPassToo) {
    for (const std::string address : {"3", "40"}) {
        const ProgramRun run = conform({address, "--format", "json", "--control", control()});
        // A dispense of no coins by a disabled hopper is refused with a NAK: no reply length to judge.
        ExpectConformant(Verdicts(run.out), {"length.167"}, run.out);
        EXPECT_EQ(run.out.find("\"verdict\":\"fail\"") == std::string::npos ? 0 : 1, run.exitCode) << run.err;
    }
}

// A virtual device made to break one rule: that rule fails and no other does.
struct FaultCase {
    std::string fault, address, rule;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.fault << " at " << c.address;
}

class ConformWithFault : public ConformOnVbus, public ::testing::WithParamInterface<FaultCase> {
protected:
    void SetUp() override { start({GetParam().fault}); }
};

TEST_P(ConformWithFault, OnlyTheRuleItBreaksFails) {
    const FaultCase& c = GetParam();
    const ProgramRun run = conform({c.address, "--format", "json", "--control", control()});
    const auto verdicts = Verdicts(run.out);
    ASSERT_EQ(verdicts.count(c.rule), 1u) << run.out << run.err;
    EXPECT_EQ(verdicts.at(c.rule), "fail") << run.out;
    for (const auto& [id, verdict] : verdicts)
        if (id != c.rule && !timed.count(id)) {
            EXPECT_NE(verdict, "fail") << id << "\n" << run.out;
        }
    EXPECT_EQ(run.exitCode, 1) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    EachFault, ConformWithFault,
    ::testing::Values(FaultCase{"nak-unknown", "2", "frame.silent-unknown-header"},
                      FaultCase{"answer-bad-checksum", "2", "frame.silent-bad-checksum"},
                      FaultCase{"answer-other-address", "2", "frame.silent-other-address"},
                      FaultCase{"no-resync", "2", "frame.resync"},
                      FaultCase{"short-reply:242", "3", "length.242"},
                      FaultCase{"silent-header:192", "40", "minimum.192"},
                      // Longer than the 5 s a device has to answer again after a reset.
                      FaultCase{"after-reset:6000", "2", "events.counter-after-reset"},
                      FaultCase{"counter-after-reset:7", "40", "events.counter-after-reset"}),
    [](const auto& info) {
        std::string name = info.param.fault.substr(0, info.param.fault.find(':'));
        std::erase(name, '-');
        return name;
    });

TEST_F(ConformOnVbus, BadInputEndsWithOneLineAndItsExitCode) {
    // A silent address: one line, exit 1.
    ProgramRun run = conform({"9"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out,
              "address 9 does not answer: nothing came back to a simple poll in either checksum form\n");

    // An unknown rule id: exit 2 with the ids that exist.
    run = conform({"2", "--rules", "frame.ack,frame.nope"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(
        run.err.find("unknown rule 'frame.nope'; the rules are: frame.ack, frame.silent-bad-checksum, "),
        std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("events.wrap"), std::string::npos);

    // A report that cannot be written: exit 2, nothing written.
    run = conform({"2", "--rules", "frame.ack", "--junit", (dir / "none" / "r.xml").string()});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
    std::filesystem::create_directory(dir / "taken.html");
    run = conform({"2", "--rules", "frame.ack", "--html", (dir / "taken.html").string()});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir / "taken.html"));
    EXPECT_FALSE(std::filesystem::exists(dir / "none"));

    // Only the rules asked for run; the report still says who the device is.
    run = conform({"2", "--rules", "frame.ack,category.known"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\nframe.ack                    pass         ACK from 2 to 1\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\nsummary: 2 pass, 0 fail, 0 warn, 0 unsupported, 0 skipped\n"),
              std::string::npos);

    // Nobody at the terminal to insert a coin: the event rule is skipped, saying why.
    run = conform({"2", "--rules", "events.counter-step", "--interactive"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(
        run.out.find("events.counter-step          skipped      no event: nobody answered at the terminal"),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("insert one coin into the device at address 2, then press Enter"),
              std::string::npos);

    run = conform({"2", "--control", (dir / "no-such-socket").string()});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("cannot reach the control socket"), std::string::npos) << run.err;

    run = conform({"2", "--category", "toaster"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(
        run.err.find("--category takes coin, payout, bill or a standard category string, not 'toaster'"),
        std::string::npos);
}

}  // namespace
