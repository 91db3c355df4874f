// Running sequences on the fake line: the step matcher as a table of replies, and how a run goes on,
// stops, is interrupted or loses its port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "sequences/Reports.h"
#include "sequences/SequenceReader.h"
#include "sequences/SequenceRunner.h"
#include "serial/FakeLine.h"
#include "tests/support/ScriptedDevice.h"
#include "tests/support/TempFolder.h"

namespace sequences {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A device's reply to the host: 1, N, source 2, header, data, checksum.
Bytes Reply(std::uint8_t header, const Bytes& data = {}) {
    // The length byte is a cast of the data's size, so a reply can carry at most 255 data bytes; a
    // longer one would wrap and no longer match its frame.
    Bytes frame{1, static_cast<std::uint8_t>(data.size()), 2, header};
    // Byte by byte: GCC 12 takes a range insert into this four-byte vector for an overflow.
    for (const std::uint8_t byte : data) frame.push_back(byte);
    // The checksum covers the whole frame so far and brings the sum of its bytes to a multiple of
    // 256. For 01 02 02 00 47 42 the sum is 142, so 256 - 142 = 114, or 72 hex, goes on the end.
    frame.push_back(cctalk::Checksum(frame.data(), frame.size()));
    return frame;
}

// One byte per character with no terminator, so "EU200A" becomes six data bytes.
Bytes Ascii(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Unlike a fixture with a scripted device, this one answers by the order of the frames and not by
// their headers, so a test can make the same request get a different reply the second time.
class FakeRun : public ::testing::Test {
protected:
    // The reset comes first because fake() looks the line up by its port. Both hooks use the
    // line's virtual clock: a sleep just moves that clock on, so long waits and timeouts cost the
    // test no real time and come out the same on each run.
    void SetUp() override {
        ASSERT_EQ(sio.SioReset(port, 1024, 1024), 0);
        hooks.nowMs = [this] { return fake().nowMs(); };
        hooks.sleepMs = [this](double ms) { fake().advanceMs(ms); };
    }
    // The downcast holds because sio is built with FakeLineFactory. The line is looked up on each
    // call, so no pointer is kept across a second SioReset of the port.
    serial::FakeLine& fake() { return *static_cast<serial::FakeLine*>(sio.line(port)); }
    // The device answers the frames in turn with these replies (none: silent), the last one after that.
    void answer(std::vector<Bytes> replies, double delayMs = 2.0) {
        // The count sits behind a shared pointer because the lambda outlives this call and is not
        // mutable: it can't change a captured number, but it can change what the pointer leads to,
        // and copies of the lambda go on sharing one count.
        auto next = std::make_shared<std::size_t>(0);
        fake().setFramePeer(
            [replies, next](const Bytes&) {
                // The index stops at the last reply: with {busy, ack} the frames get busy, ack,
                // ack and so on. The list must hold at least one entry, since size() - 1 of an
                // empty list wraps to a huge index; a silent device is therefore a list with one
                // empty frame.
                const Bytes& reply = replies[std::min(*next, replies.size() - 1)];
                ++*next;
                return reply;
            },
            delayMs);
    }
    RunResult run(const std::string& yaml) {
        const ReadResult read = ReadSequenceText(yaml, "t.yaml");
        EXPECT_TRUE(read.sequence) << read.error.text();
        // A gtest ASSERT can't be used in a function that returns a value, so the EXPECT records
        // the reader's error and this return keeps the missing sequence from being dereferenced.
        // The result then has no cases.
        if (!read.sequence) return {};
        return RunSequence(*read.sequence, link, hooks);
    }

    serial::Sio sio{serial::FakeLineFactory()};
    std::uint8_t port = 0;
    // Declared after sio and port because members are built in the order of declaration and the
    // link is made from both.
    cctalk::Link link{sio, port};
    RunHooks hooks;
};

// One row of the table. For a step that passes, expected must be empty too, since it is compared
// in full, while an empty got accepts whatever the step reports.
struct MatchCase {
    // Also becomes the test's name, so rows must still differ once everything but letters and
    // digits is replaced by an underscore.
    const char* what;
    std::vector<Bytes> replies;
    double delayMs;
    const char* step;  // the step's keys after send
    Outcome outcome;
    const char* expected;
    const char* got;  // the start of it
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test base beside the one from FakeRun.
class Matcher : public FakeRun, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(Matcher, JudgesTheReply) {
    const MatchCase& c = GetParam();
    // The replies must be in place before run(), which carries the whole sequence through before
    // it returns.
    answer(c.replies, c.delayMs);
    // The row's keys are pasted inside the step's braces, which is why each non-empty one starts
    // with a comma: ", retries: 1" gives {send: {address: 2, header: 254}, retries: 1}.
    const RunResult result = run(std::string("name: m\ntests:\n  - name: c\n    steps:\n") +
                                 "      - {send: {address: 2, header: 254}" + c.step + "}\n");
    ASSERT_EQ(result.cases.size(), 1u);
    ASSERT_EQ(result.cases[0].steps.size(), 1u);
    const StepResult& step = result.cases[0].steps[0];
    EXPECT_EQ(step.outcome, c.outcome) << step.expected << " / " << step.got << " / " << step.message;
    EXPECT_EQ(step.expected, c.expected);
    // rfind from position 0 can match only at the start, so this is a prefix test. The "too late"
    // row needs it: "after 4" accepts a measured time of forty-odd milliseconds without fixing its
    // decimals.
    EXPECT_EQ(step.got.rfind(c.got, 0), 0u) << step.got;
    // Address 2, no data, host 1, header 254 (FE hex); the checksum is left out. It is the same
    // for the rows with retries, so a repeated request is shown once.
    EXPECT_EQ(step.sent, "02 00 01 FE");
}

// An empty frame stands for silence. Written as {kNone} it gives a reply list with one entry,
// which answer() needs.
const Bytes kNone;
INSTANTIATE_TEST_SUITE_P(
    Table, Matcher,
    ::testing::Values(
        MatchCase{"plain ack", {Reply(0)}, 2, "", Outcome::Passed, "", ""},
        MatchCase{
            "exact data", {Reply(0, {0x0F, 0})}, 2, ", expect: {data: [15, 0]}", Outcome::Passed, "", ""},
        MatchCase{
            "wildcard", {Reply(0, {0x0F, 0x33})}, 2, ", expect: {data: \"0F ??\"}", Outcome::Passed, "", ""},
        MatchCase{"wildcard still counts bytes",
                  {Reply(0, {0x0F})},
                  2,
                  ", expect: {data: \"0F ??\"}",
                  Outcome::Failed,
                  "data \"0F ??\"",
                  "data \"0F\""},
        MatchCase{"data differs",
                  {Reply(0, {0x0F, 0x01})},
                  2,
                  ", expect: {data: \"0f00\"}",
                  Outcome::Failed,
                  "data \"0F 00\"",
                  "data \"0F 01\""},
        MatchCase{
            "text", {Reply(0, Ascii("EU200A"))}, 2, ", expect: {text: EU200A}", Outcome::Passed, "", ""},
        MatchCase{"text differs",
                  {Reply(0, Ascii("EU100A"))},
                  2,
                  ", expect: {text: EU200A}",
                  Outcome::Failed,
                  "text \"EU200A\"",
                  "text \"EU100A\""},
        MatchCase{"length",
                  {Reply(0, {1, 2})},
                  2,
                  ", expect: {length: 3}",
                  Outcome::Failed,
                  "length 3",
                  "length 2"},
        MatchCase{"nak wanted", {Reply(5)}, 2, ", expect: {status: nak}", Outcome::Passed, "", ""},
        MatchCase{"busy where ack wanted", {Reply(6)}, 2, "", Outcome::Failed, "status ack", "status busy"},
        MatchCase{
            "silence where ack wanted", {kNone}, 2, "", Outcome::Failed, "status ack", "status timeout"},
        MatchCase{"timeout wanted", {kNone}, 2, ", expect: {status: timeout}", Outcome::Passed, "", ""},
        MatchCase{"ack where timeout wanted",
                  {Reply(0)},
                  2,
                  ", expect: {status: timeout}",
                  Outcome::Failed,
                  "status timeout",
                  "status ack"},
        MatchCase{"any takes a nak", {Reply(5)}, 2, ", expect: {status: any}", Outcome::Passed, "", ""},
        MatchCase{"data wanted but silent",
                  {kNone},
                  2,
                  ", expect: {status: any, data: \"00\"}",
                  Outcome::Failed,
                  "data \"00\"",
                  "no reply"},
        MatchCase{"in time", {Reply(0)}, 5, ", expect: {max_ms: 20}", Outcome::Passed, "", ""},
        MatchCase{"too late",
                  {Reply(0)},
                  45,
                  ", expect: {max_ms: 20}",
                  Outcome::Failed,
                  "reply within 20.0 ms",
                  "after 4"},
        MatchCase{"busy tried again", {Reply(6), Reply(0)}, 2, ", retries: 1", Outcome::Passed, "", ""},
        MatchCase{
            "busy every time", {Reply(6)}, 2, ", retries: 2", Outcome::Failed, "status ack", "status busy"}),
    [](const ::testing::TestParamInfo<MatchCase>& info) {
        // gtest accepts only letters, digits and underscores in these names, so "plain ack"
        // becomes Table/Matcher.JudgesTheReply/plain_ack.
        std::string name = info.param.what;
        // The cast to unsigned char matters because isalnum is undefined for a negative char.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// retries counts the repeats after the first try, so 2 means three requests. Each is a five-byte
// frame, 02 00 01 FE and its checksum, which makes the 15 bytes sent.
TEST_F(FakeRun, TimeoutMsShortensTheWaitAndRetriesRepeatTheRequest) {
    answer({kNone});
    const RunResult result =
        run("name: m\ntests:\n  - name: c\n    steps:\n"
            "      - {send: {address: 2, header: 254}, timeout_ms: 100, retries: 2}\n");
    ASSERT_EQ(result.cases[0].steps.size(), 1u);
    EXPECT_EQ(result.cases[0].steps[0].outcome, Outcome::Failed);
    // Three tries of about 100 ms each on the virtual clock, where one default wait is a second.
    EXPECT_EQ(fake().sent().size(), 15u);
    // The lower bound proves that each try waited its full 100 ms. The upper one leaves room for
    // the line's own timing, yet is far below the three seconds that default waits would take.
    EXPECT_GT(fake().nowMs(), 300.0);
    EXPECT_LT(fake().nowMs(), 600.0);
}

TEST_F(FakeRun, SavedReplyFeedsALaterRequestAndRepeatsRunTheirSteps) {
    // Each request gets the same reply, so R holds 0A 0B and the second step's expect finds those
    // bytes again. The polls pass as well, because without an expected data the extra bytes are
    // not judged.
    answer({Reply(0, {0x0A, 0x0B})});
    const RunResult result =
        run("name: m\ntests:\n  - name: c\n    steps:\n"
            "      - {send: {address: 2, header: 1}, save: R}\n"
            "      - {send: {address: 2, header: 3, data: \"${R} FF\"}, expect: {data: \"${R}\"}}\n"
            "      - repeat: {times: 3, steps: [{wait: 100}, {send: {address: 2, header: 254}}]}\n");
    EXPECT_EQ(result.exitCode(), 0) << result.cases[0].message;
    const Bytes& sent = fake().sent();
    // The second request carries the saved bytes: 2, 3, 1, 3, 0A, 0B, FF, sum.
    ASSERT_GE(sent.size(), 13u);
    // The first request has no data and takes five bytes, so the second starts at index 5. Its
    // seven bytes before the checksum end at index 11; the checksum at index 12 is why 13 bytes
    // are asserted above.
    EXPECT_EQ(Bytes(sent.begin() + 5, sent.begin() + 12), (Bytes{2, 3, 1, 3, 0x0A, 0x0B, 0xFF}));
    // Two sends plus three rounds of a wait and a send: 2 + 3 * 2 = 8. The repeat itself adds no
    // result; its round shows in the labels of its steps.
    ASSERT_EQ(result.cases[0].steps.size(), 8u);
    EXPECT_EQ(result.cases[0].steps.back().label, "[3/3] send 2 254");
    EXPECT_GE(fake().nowMs(), 300.0);
}

// A printf format whose %s takes one top-level key, so a literal percent sign added here would
// have to be doubled. Against a device that acks, the first step fails and lets its case go on,
// the second case passes, and the third sends nothing.
const char* kThreeCases =
    "name: m\n%s\ntests:\n"
    "  - name: first\n    steps:\n"
    "      - {send: {address: 2, header: 254}, expect: {status: nak}, continue: true}\n"
    "      - {send: {address: 2, header: 254}}\n"
    "  - name: second\n    steps:\n      - {send: {address: 2, header: 254}}\n"
    "  - name: third\n    steps:\n      - {wait: 10}\n";

// snprintf cuts the text off at the buffer's size without an error here, so the template and the
// line put into it must stay below 1024 characters.
std::string ThreeCases(const char* top) {
    char text[1024];
    std::snprintf(text, sizeof text, kThreeCases, top);
    return text;
}

TEST_F(FakeRun, FailureEndsItsCaseOrTheRunWithStopOnFailure) {
    answer({Reply(0)});
    const RunResult goesOn = run(ThreeCases("stop_on_failure: false"));
    ASSERT_EQ(goesOn.cases.size(), 3u);
    // continue: the failed step did not end the case, but the case failed.
    EXPECT_EQ(goesOn.cases[0].outcome, Outcome::Failed);
    EXPECT_EQ(goesOn.cases[0].steps.size(), 2u);
    // The message names the step that failed, although a later step of the same case passed.
    EXPECT_EQ(goesOn.cases[0].message, "step 'send 2 254': expected status nak, got status ack");
    EXPECT_EQ(goesOn.cases[1].outcome, Outcome::Passed);
    EXPECT_EQ(goesOn.cases[2].outcome, Outcome::Passed);
    EXPECT_EQ(goesOn.exitCode(), 1);
    // Errors and skipped cases appear in the summary only when there are some.
    EXPECT_EQ(SummaryLine(goesOn), "2 passed, 1 failed");

    const RunResult stops = run(ThreeCases("stop_on_failure: true"));
    // continue still works under stop_on_failure: the case runs to its last step, and only then
    // are the other cases skipped.
    EXPECT_EQ(stops.cases[0].steps.size(), 2u);
    EXPECT_EQ(stops.cases[1].outcome, Outcome::Skipped);
    EXPECT_EQ(stops.cases[2].outcome, Outcome::Skipped);
    EXPECT_EQ(SummaryLine(stops), "0 passed, 1 failed, 2 skipped");
}

TEST_F(FakeRun, PortLostErrorsTheCaseSkipsTheRestAndExitsTwo) {
    int frames = 0;
    // The peer refers to the local frames, so it must not be called once this test body has ended.
    fake().setFramePeer([&](const Bytes&) {
        // The second frame is the first case's second step. Its ack is still returned after the
        // close, so the step must come out as an error because of the port and not because of a
        // missing reply.
        if (++frames == 2) fake().close();  // the adapter is pulled during the second request
        return Reply(0);
    });
    hooks.portAlive = [this] { return fake().isOpen(); };
    const RunResult result = run(ThreeCases("stop_on_failure: false"));
    // The first step had already failed on its expected nak. The lost port outranks that: the case
    // is an error, and the exit code below is 2 instead of 1.
    EXPECT_EQ(result.cases[0].outcome, Outcome::Error);
    EXPECT_EQ(result.cases[0].message, "step 'send 2 254': the serial port was lost");
    EXPECT_EQ(result.cases[1].outcome, Outcome::Skipped);
    EXPECT_EQ(result.cases[1].message, "not run: the serial port was lost");
    EXPECT_EQ(result.cases[2].outcome, Outcome::Skipped);
    EXPECT_EQ(result.exitCode(), 2);
}

TEST_F(FakeRun, InterruptEndsTheRunningCaseAsAnErrorEvenInALongWait) {
    answer({Reply(0)});
    // The wait lasts an hour on the virtual clock. The runner has to split it into short sleeps
    // and ask this hook in between; one single sleep would put the clock at 3.6 million ms and
    // break the bound of 600 at the end.
    hooks.stop = [this] { return fake().nowMs() > 500.0; };
    const RunResult result =
        run("name: m\ntests:\n  - name: a\n    steps: [{send: {address: 2, header: 254}}]\n"
            "  - name: b\n    steps: [{wait: 3600000}, {send: {address: 2, header: 254}}]\n"
            "  - name: c\n    steps: [{wait: 1}]\n");
    EXPECT_EQ(result.cases[0].outcome, Outcome::Passed);
    EXPECT_EQ(result.cases[1].outcome, Outcome::Error);
    EXPECT_EQ(result.cases[1].message, "step 'wait 3600000 ms': interrupted");
    EXPECT_EQ(result.cases[2].outcome, Outcome::Skipped);
    // 130 is the shell's usual code for a program ended by Ctrl+C: 128 plus signal 2.
    EXPECT_EQ(result.exitCode(), 130);
    EXPECT_LT(fake().nowMs(), 600.0);
}

// A hopper at 3 whose payout never moves on, and a coin acceptor at 2 that sees no coin: device
// steps that only end by their deadline, Ctrl+C or a lost port.
testsupport::ScriptedDevice StuckDevices(int* statusReads) {
    using testsupport::Ack;
    testsupport::ScriptedDevice device(3);
    device.on(254, Ack());
    device.on(164, Ack());
    device.on(167, Ack());
    device.on(172, Ack(Bytes{4}));
    // Each read returns the same four bytes, so a payout never sees progress. The count goes
    // through a pointer to the caller's variable, which must live as long as the device is used.
    device.on(166, [statusReads](const Bytes&) {
        ++*statusReads;
        return Ack(Bytes{8, 4, 0, 0});
    });
    return device;
}

TEST_F(FakeRun, CtrlCOrALostPortInADeviceStepErrorsItsCaseAndSkipsTheRest) {
    // In each row case a passes, case b is cut off in its device step and case c is never started;
    // only the cause, and with it the message and exit code, differs.
    const struct {
        const char* step;
        bool portGoes;
        const char* message;
        int exit;
        const char* summary;
    } cases[] = {
        {"{payout: {address: 3, coins: 4}}", false, "step 'payout 3 4': interrupted", 130,
         "1 passed, 0 failed, 1 error, 1 skipped"},
        {"{credits: {address: 3, within: 30}, expect: {coins: [1]}}", false, "step 'credits 3': interrupted",
         130, "1 passed, 0 failed, 1 error, 1 skipped"},
        {"{payout: {address: 3, coins: 4}}", true, "step 'payout 3 4': the serial port was lost", 2,
         "1 passed, 0 failed, 1 error, 1 skipped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        // A row that pulls the port leaves the line closed, so it is opened again before the next
        // row.
        if (!fake().isOpen()) {
            ASSERT_EQ(sio.SioReset(port, 1024, 1024), 0);
        }
        int statusReads = 0;
        testsupport::ScriptedDevice device = StuckDevices(&statusReads);
        // Parentheses make eleven zero bytes, where braces would make the two bytes 11 and 0. The
        // answer never changes, so the credits step sees no new coin.
        device.on(229, testsupport::Ack(Bytes(11, 0)));
        fake().setFramePeer([&](const Bytes& frame) {
            // Three status reads show that the payout is under way; the next frame then closes the
            // line, in the middle of the step and not before it.
            if (c.portGoes && statusReads == 3) fake().close();
            return device(frame);
        });
        const double start = fake().nowMs();
        // The virtual clock runs on from row to row, so the second is counted from this row's
        // start. A row that loses its port never asks to stop, which keeps the two causes apart.
        hooks.stop = [&] { return !c.portGoes && fake().nowMs() - start > 1000.0; };
        hooks.portAlive = [this] { return fake().isOpen(); };
        const RunResult result = run(std::string("name: m\ntests:\n") +
                                     "  - name: a\n    steps: [{send: {address: 3, header: 254}}]\n" +
                                     "  - name: b\n    steps: [" + c.step + "]\n" +
                                     "  - name: c\n    steps: [{send: {address: 3, header: 254}}]\n");
        ASSERT_EQ(result.cases.size(), 3u);
        EXPECT_EQ(result.cases[1].outcome, Outcome::Error);
        EXPECT_EQ(result.cases[1].message, c.message);
        EXPECT_EQ(result.cases[2].outcome, Outcome::Skipped);
        EXPECT_EQ(result.exitCode(), c.exit);
        EXPECT_EQ(SummaryLine(result), c.summary);
        // Ended by what happened, not by the step's own deadline.
        EXPECT_LT(fake().nowMs() - start, 2000.0);
    }
}

TEST_F(FakeRun, AskAndControlStepsPassOnYesAndOk) {
    std::vector<std::string> lines;
    hooks.ask = [](const std::string& question) { return question == "lamp lit?"; };
    // The return value stays true for the refused line as well. The step is judged by the text put
    // in answer: "ok" passes, and other text fails and is quoted in the message.
    hooks.control = [&](const std::string& line, std::string& answer) {
        lines.push_back(line);
        answer = line == "coin 10 3" ? "ok" : "error: no device at 11";
        return true;
    };
    const RunResult result =
        run("name: m\ntests:\n"
            "  - name: yes\n    steps: [{ask: 'lamp lit?'}, {control: coin 10 3}]\n"
            "  - name: no\n    steps: [{ask: 'door shut?'}]\n"
            "  - name: refused\n    steps: [{control: coin 11 3}]\n");
    EXPECT_EQ(result.cases[0].outcome, Outcome::Passed);
    EXPECT_EQ(result.cases[1].message, "step 'ask: door shut?': expected yes, got no");
    EXPECT_EQ(result.cases[2].message,
              "step 'control: coin 11 3': expected ok, got \"error: no device at 11\"");
    EXPECT_EQ(lines, (std::vector<std::string>{"coin 10 3", "coin 11 3"}));
}

// The report of one failing and one passing case, read back by a common JUnit reader.
TEST_F(FakeRun, JUnitFileReadsBackInAJUnitReader) {
#ifdef _WIN32
    GTEST_SKIP() << "the JUnit reader is a Python program started through a POSIX shell";
#endif
    // The bytes are "GB" in ASCII, so the one reply fails the case that wants the text EU and
    // passes the one that wants 47 and a second byte of whatever value.
    answer({Reply(0, {0x47, 0x42})});
    // The name holds <, >, & and double quotes, which must be escaped in the XML and come back
    // unchanged from the reader.
    const RunResult result =
        run("name: 'reader <check> & \"quotes\"'\ntests:\n"
            "  - name: wrong id\n    steps: [{send: {address: 2, header: 184}, expect: {text: EU}}]\n"
            "  - name: poll\n    steps: [{send: {address: 2, header: 254}, expect: {data: \"47 ??\"}}]\n");
    const testsupport::TempFolder folder;
    const std::string path = folder.file("junit.xml");
    ASSERT_EQ(CheckWritable(path), "");
    ASSERT_EQ(WriteJUnit(result, path), "");
    // The script is passed to the shell between single quotes, so it must not contain one itself.
    const std::string script =
        "import sys, junitparser\n"
        "xml = junitparser.JUnitXml.fromfile(sys.argv[1])\n"
        "for suite in xml:\n"
        "    print(suite.name, suite.tests, suite.failures, suite.errors, suite.skipped)\n"
        "    for case in suite:\n"
        "        print(case.name, [(type(r).__name__, r.message) for r in case.result], case.system_out)\n";
    // Debian's python3, which has the junitparser package, whatever python3 comes first on PATH.
    const std::string command = "/usr/bin/python3 -c '" + script + "' " + path;
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    // pclose waits for the program and returns its status, so a Python error, such as a package
    // that can't be imported, fails here and not in the comparison of the output.
    ASSERT_EQ(pclose(pipe), 0) << out;
    std::remove(path.c_str());
    // The times can be compared as exact text because the 2.0 ms are answer()'s default delay on
    // the virtual clock. The backslashes come from Python, which escapes single quotes when it
    // prints a string holding both kinds. The blank lines are the step log's own line end followed
    // by print's.
    EXPECT_EQ(out,
              "reader <check> & \"quotes\" 2 1 0 0\n"
              "wrong id [('Failure', 'step \\'send 2 184\\': expected text \"EU\", got text \"GB\"')]"
              "   FAIL  send 2 184 (2.0 ms): expected text \"EU\", got text \"GB\"; sent 02 00 01 B8; reply "
              "01 02 02 00 47 42 72\n"
              "\n"
              "poll []   ok    send 2 254 (2.0 ms)\n\n");
}

}  // namespace
}  // namespace sequences
