// conform: runs the conformance rules against one device and reports them as text, JSON, JUnit and HTML.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <iostream>
#include <memory>

#include "cctalk/Transact.h"
#include "cli/Commands.h"
#include "cli/DeviceCommon.h"
#include "conform/Reports.h"
#include "conform/Suite.h"
#include "serial/Sio.h"
#include "vbus/ControlClient.h"

namespace cli {

namespace {

// The option values as typed, where an empty text means the option was not given. The callback
// turns them into an address, a format flag and suite settings; RunConform itself reads only the
// two report paths, control and interactive. ADDRESS is a list so that a second word can be
// refused with a message that quotes it.
struct ConformOptions {
    std::vector<std::string> words;
    std::string format;
    std::string category;
    std::string rules;
    std::string junit;
    std::string html;
    std::string control;
    bool interactive = false;
};

// Starts with one empty id so that back() is valid from the first character. Spaces are dropped
// wherever they stand, and empty ids are removed at the end: "a, b,,c" is first split into "a",
// "b", "" and "c", then reduced to three ids. An empty text gives an empty list.
std::vector<std::string> SplitIds(const std::string& text) {
    std::vector<std::string> ids{""};
    for (char c : text) {
        if (c == ',')
            ids.emplace_back();
        else if (c != ' ')
            ids.back() += c;
    }
    std::erase(ids, std::string());
    return ids;
}

// Lists the ids for the error message about an unknown rule, so a user can correct the option
// without looking elsewhere.
std::string KnownIds() {
    std::string text;
    for (const conform::Rule& rule : conform::Rules()) text += (text.empty() ? "" : ", ") + rule.id;
    return text;
}

// A report file's folder must take a new file, so a run is not made for a report that cannot be kept.
std::string FolderRefuses(const std::string& path) {
    const auto slash = path.rfind('/');
    // "out.xml" gives ".", "/out.xml" gives "/" and "a/out.xml" gives "a". The root needs its own
    // case, because the part before its slash is empty and access would fail on an empty path.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    // Creating a file in a folder takes both write and search permission. Passing this test does
    // not promise that the write will succeed, so RunConform still handles a failure when it
    // writes the report.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "cannot write " + path + ": its folder does not take files";
    return {};
}

// Events on the virtual bus: an error event, so that no credit is made, from the device at address.
std::function<std::string()> ControlEvents(std::shared_ptr<vbus::ControlClient> client, conform::Session& s) {
    // The client is shared with the closure, but the session is held by reference. RunConform
    // stores the closure in that same session, so the session must stay where it is for as long as
    // makeEvent can be called. Kind and address are read when an event is made, not when the
    // closure is built.
    return [client, &s] {
        const std::string verb = s.kind() == conform::kBill ? "bill-error " : "coin-error ";
        // Coin error 1 is "reject coin"; bill event 2 is "invalid bill".
        const std::string code = s.kind() == conform::kBill ? " 2" : " 1";
        // The result is empty when the event was made and otherwise holds the reason. A coin
        // device at address 2 leads to "coin-error 2 1", a bill device at address 40 to
        // "bill-error 40 2"; any answer other than "ok" is passed back as the reason.
        std::string answer;
        if (!client->send(verb + std::to_string(s.address()) + code, answer)) return answer;
        return answer == "ok" ? std::string() : answer;
    };
}

// Follows the same convention as ControlEvents: empty for success, otherwise a reason. The prompt
// goes to err so that it does not mix with a JSON report on out.
std::function<std::string()> PersonEvents(std::ostream& err, conform::Session& s) {
    return [&err, &s] {
        err << "insert one " << (s.kind() == conform::kBill ? "bill" : "coin")
            << " into the device at address " << int(s.address()) << ", then press Enter: " << std::flush;
        // What is typed before Enter is ignored. Only the end of the input or a read error counts
        // as nobody being there.
        std::string line;
        if (!std::getline(std::cin, line)) return std::string("nobody answered at the terminal");
        return std::string();
    };
}

// Sets up the session and its source of events, runs the suite, then prints the report before
// writing the files, so a file that cannot be written does not cost the user the printed result.
int RunConform(CliContext& context, cctalk::Link& link, const ConformOptions& options, std::uint8_t address,
               const conform::SuiteSettings& settings, bool json) {
    // The session's clock counts milliseconds from this moment on the steady clock, so a change of
    // the system time does not disturb the timing.
    const auto start = std::chrono::steady_clock::now();
    conform::Session session(
        link,
        [start] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        },
        address, serial::BaudRateOfCode(context.baudCode));
    auto client = std::make_shared<vbus::ControlClient>();
    if (!options.control.empty()) {
        // The connection is made before the suite starts; if it fails, no rule is run and no
        // report is printed. --control takes precedence: when --interactive is given too, the
        // session is not marked interactive.
        if (const std::string why = client->connect(options.control); !why.empty()) {
            context.err << "cctalk: cannot reach the control socket " << options.control << ": " << why
                        << '\n';
            return 2;
        }
        session.makeEvent = ControlEvents(client, session);
    } else if (options.interactive) {
        session.makeEvent = PersonEvents(context.err, session);
        session.interactive = true;
    }

    // The settings come in as const, so a copy carries the stop function. It refers to context,
    // which outlives the run.
    conform::SuiteSettings run = settings;
    run.stop = [&context] { return context.stopRequested(); };
    const conform::SuiteReport report = conform::RunSuite(session, run);
    context.out << (json ? conform::JsonReport(report) : conform::TextReport(report));
    context.out.flush();
    int code = report.exitCode();
    // Pairs a path with the function that makes its report; another file format needs one more
    // entry. The function is called only when its path was given.
    const std::pair<const std::string*, std::string (*)(const conform::SuiteReport&)> files[] = {
        {&options.junit, conform::JUnitReport}, {&options.html, conform::HtmlReport}};
    for (const auto& [path, make] : files) {
        if (path->empty()) continue;
        if (const std::string why = conform::WriteReportFile(*path, make(report)); !why.empty()) {
            context.err << "cctalk: " << why << '\n';
            // A write failure replaces the suite's own exit code, even a 1 for a failed rule. The
            // loop goes on, so the other report is still written.
            code = 2;
        }
    }
    // This message and the next explain skipped rules on err and leave the exit code as it is.
    if (report.lineGone)
        context.err << "cctalk: the serial port is gone (device unplugged or closed); the rules after it "
                       "were skipped\n";
    if (report.interrupted) context.err << "cctalk: interrupted; the rules after that point were skipped\n";
    return code;
}

}  // namespace

void AddConformCommand(CLI::App& app, CliContext& context) {
    CLI::App* command = AddCommand(
        app, context, "conform",
        {"cctalk [--port PORT] [--baud RATE] [--crc16] conform ADDRESS [--category NAME] [--rules ID,...]",
         "    [--format text|json] [--junit OUT.xml] [--html OUT.html] [--control SOCKET] [--interactive]"},
        "conform checks the device against the rules of the ccTalk standard that can be seen from\n"
        "the bus (framing, timing, its kind's minimum command set, optional groups, the event\n"
        "counter, reset) and reports each as pass, fail, warn, unsupported or skipped; --category\n"
        "(coin, payout, bill or a standard category string) stands in when the device does not say\n"
        "what it is, --rules runs only the rules named, --junit and --html also write those\n"
        "reports. Events are made through the virtual bus's --control SOCKET, or with\n"
        "--interactive by a person at the device. Settings the rules change are written back.\n"
        "Exits 0 when no rule failed, 1 when one did or the device does not answer, 2 on a usage\n"
        "error, an unknown rule id or a report file that cannot be written.\n");
    // Shared between the option bindings, the callback and the function in context.run, because
    // parsing and running both happen after this function has returned.
    auto options = std::make_shared<ConformOptions>();
    command->add_option("ADDRESS", options->words, "the device's address, 1..255");
    command->add_option("--format", options->format, "text or json");
    command->add_option("--category", options->category, "the device's category when it does not say");
    command->add_option("--rules", options->rules, "only these rule ids, comma-separated");
    command->add_option("--junit", options->junit, "also write a JUnit XML report");
    command->add_option("--html", options->html, "also write an HTML report");
    command->add_option("--control", options->control, "the virtual bus's control socket, to make events");
    command->add_flag("--interactive", options->interactive, "ask a person to insert coins or bills");
    command->callback([&context, options] {
        std::uint8_t address = 0;
        bool json = false;
        if (!ReadAddress(context, "conform", options->words, address)) return;
        if (options->words.size() > 1)
            return context.fail("conform takes one ADDRESS, not '" + options->words[1] + "'");
        if (!ReadFormat(context, options->format, false, json)) return;
        // Its resets would forget a PIN entered before it, and its checks would read the silence
        // of protected commands as faults.
        context.pinRefused = "conform takes no --pin: clear the device's PIN first (pin ADDRESS --clear PIN)";
        // Held by a shared pointer because the callback ends before the run starts; the function
        // in context.run keeps the settings alive.
        auto settings = std::make_shared<conform::SuiteSettings>();
        if (!options->category.empty()) {
            // The category stays unset unless the option was given, and a name that is not
            // recognised stops here instead of being dropped silently.
            settings->category = conform::KindOfName(options->category);
            if (!settings->category)
                return context.fail(
                    "--category takes coin, payout, bill or a standard category string, not '" +
                    options->category + "'");
        }
        settings->rules = SplitIds(options->rules);
        // Only the first unknown id is named, followed by the full list of valid ones.
        if (const auto unknown = conform::UnknownRuleIds(settings->rules); !unknown.empty())
            return context.fail("unknown rule '" + unknown.front() + "'; the rules are: " + KnownIds());
        // Both report folders are checked before context.run is set, so a bad path is reported
        // without any traffic on the bus.
        for (const std::string* path : {&options->junit, &options->html})
            if (!path->empty())
                if (const std::string why = FolderRefuses(*path); !why.empty()) return context.fail(why);
        // The outer function owns copies of the address, the format flag and the shared pointers.
        // The inner one borrows them by reference, which holds because it is used only inside this
        // call to WithLink.
        context.run = [&context, options, settings, address, json] {
            return WithLink(context, [&](cctalk::Link& link) {
                return RunConform(context, link, *options, address, *settings, json);
            });
        };
    });
}

}  // namespace cli
