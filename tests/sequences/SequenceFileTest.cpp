// Reading and checking a sequence file: what a good file becomes, and every refusal with the
// line and column it names.
#include <gtest/gtest.h>

#include <string>

#include "sequences/SequenceReader.h"

namespace sequences {
namespace {

// A file with one test case whose steps are the given lines (each indented under "steps:").
std::string WithSteps(const std::string& steps) {
    return "name: t\ntests:\n  - name: c\n    steps:\n" + steps;
}

std::string NestedRepeats(int depth) {
    std::string text = "      - ";
    for (int i = 0; i < depth; ++i) text += "{repeat: {times: 2, steps: [";
    text += "{wait: 1}";
    for (int i = 0; i < depth; ++i) text += "]}}";
    return WithSteps(text + "\n");
}

// Aliases that double a list of steps at each level: a few lines that would expand to millions.
std::string AliasBomb() {
    std::string text =
        "name: t\ntests:\n  - name: c0\n    steps: &l0 [{wait: 0}, {wait: 0}, {wait: 0}, {wait: 0}]\n";
    for (int level = 1; level <= 7; ++level) {
        const std::string inner = "{repeat: {times: 1, steps: *l" + std::to_string(level - 1) + "}}";
        text += "  - name: c" + std::to_string(level) + "\n    steps: &l" + std::to_string(level) + " [" +
                inner + ", " + inner + ", " + inner + ", " + inner + ", " + inner + ", " + inner + ", " +
                inner + "]\n";
    }
    return text;
}

TEST(SequenceFile, ReadsEveryPartWithVariablesAndTheCommandLineWinning) {
    const std::string text =
        "name: coin test\n"
        "port: /dev/ttyX\n"
        "baud: 9600\n"
        "checksum: crc16\n"
        "stop_on_failure: true\n"
        "vars: {ADDR: 2, HDR: 254, WHO: '10'}\n"
        "tests:\n"
        "  - name: poll ${ADDR}\n"
        "    steps:\n"
        "      - send: {address: '${ADDR}', header: '${HDR}', data: \"0F 00 a1\"}\n"
        "        expect: {status: nak, data: \"0F ?? ${WHO}\", length: 3, max_ms: 50}\n"
        "        save: REPLY\n"
        "        retries: 2\n"
        "      - send: {address: 3, header: 1, data: \"${REPLY}\"}\n"
        "        expect: {text: \"x${REPLY}\"}\n"
        "      - {send: {address: 3, header: 2, data: [1, 0x02, 255]}, continue: true, timeout_ms: 20}\n"
        "      - {send: {address: 3, header: 2, data: 'ascii:Hi'}, name: greet}\n"
        "      - repeat: {times: 3, steps: [{wait: 10}, {prompt: 'drop ${REPLY}'}]}\n"
        "      - ask: lamp lit?\n";
    const ReadResult read = ReadSequenceText(text, "f.yaml", {{"ADDR", "7"}});
    ASSERT_TRUE(read.sequence) << read.error.text();
    const Sequence& s = *read.sequence;
    EXPECT_EQ(s.name, "coin test");
    EXPECT_EQ(s.port, "/dev/ttyX");
    EXPECT_EQ(s.baud, 9600);
    EXPECT_EQ(s.checksum, cctalk::ChecksumForm::Crc16);
    EXPECT_TRUE(s.stopOnFailure);
    ASSERT_EQ(s.tests.size(), 1u);
    EXPECT_EQ(s.tests[0].name, "poll 7");
    const auto& steps = s.tests[0].steps;
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps[0].address, 7);
    EXPECT_EQ(steps[0].header, 254);
    EXPECT_EQ(steps[0].data, (std::vector<std::uint8_t>{0x0F, 0x00, 0xA1}));
    EXPECT_EQ(steps[0].expect.status, Expect::Status::Nak);
    EXPECT_EQ(steps[0].expect.data, (BytePattern{0x0F, -1, 0x10}));
    EXPECT_EQ(steps[0].expect.length, 3);
    EXPECT_EQ(steps[0].expect.maxMs, 50.0);
    EXPECT_EQ(steps[0].save, "REPLY");
    EXPECT_EQ(steps[0].retries, 2);
    // A saved reply is only known when running: kept as written.
    EXPECT_EQ(steps[1].dataTemplate, "${REPLY}");
    EXPECT_EQ(steps[1].expect.textTemplate, "x${REPLY}");
    EXPECT_EQ(steps[2].data, (std::vector<std::uint8_t>{1, 2, 255}));
    EXPECT_TRUE(steps[2].continueOnFailure);
    EXPECT_EQ(steps[2].timeoutMs, 20);
    EXPECT_EQ(steps[3].data, (std::vector<std::uint8_t>{'H', 'i'}));
    EXPECT_EQ(steps[3].name, "greet");
    EXPECT_EQ(steps[4].times, 3);
    ASSERT_EQ(steps[4].steps.size(), 2u);
    EXPECT_EQ(steps[4].steps[1].text, "drop ${REPLY}");
    EXPECT_EQ(s.firstAsk->line, 19);
    EXPECT_FALSE(s.firstControl);
}

struct Refusal {
    const char* what;
    std::string text;
    int line, column;     // 0: the message has no position
    const char* message;  // a part of the message
};

TEST(SequenceFile, RefusalsNameLineColumnAndWhatIsWrong) {
    const Refusal cases[] = {
        {"bad YAML", WithSteps("      - send: {address: 2, header: 254\n"), 6, 1,
         "not valid YAML: end of map flow not found"},
        {"wrong type", WithSteps("      - send: {address: two, header: 254}\n"), 5, 25,
         "address must be a number from 0 to 255, not 'two'"},
        {"number too big", WithSteps("      - send: {address: 2, header: 256}\n"), 5, 36,
         "header must be a number from 0 to 255"},
        {"list for a value", WithSteps("      - wait: [1]\n"), 5, 15,
         "wait must be a single value, not a list"},
        {"unknown key", WithSteps("      - send: {address: 2, header: 254}\n        expct: {status: ack}\n"),
         6, 9, "unknown key 'expct' in a send step"},
        {"unknown key at the top", "name: t\nstop_on_fail: true\ntests: []\n", 2, 1,
         "unknown key 'stop_on_fail' in the file"},
        {"expect without send", WithSteps("      - expect: {status: ack}\n"), 5, 17,
         "expect needs a send step to check"},
        {"two kinds in a step", WithSteps("      - {wait: 1, prompt: hi}\n"), 5, 19,
         "a step does one thing: 'wait' and 'prompt'"},
        {"unknown status",
         WithSteps("      - send: {address: 2, header: 254}\n        expect: {status: ok}\n"), 6, 26,
         "status must be ack, nak, busy, timeout or any"},
        {"bad hex", WithSteps("      - send: {address: 2, header: 1, data: \"0G\"}\n"), 5, 45,
         "data: '0G' is not a hex byte"},
        {"wildcard in a request", WithSteps("      - send: {address: 2, header: 1, data: \"??\"}\n"), 5, 45,
         "'?"
         "?' is not a hex byte"},
        {"unknown variable", WithSteps("      - wait: ${PAUSE}\n"), 5, 15, "wait: unknown variable 'PAUSE'"},
        {"saved reply as an address",
         WithSteps("      - send: {address: 2, header: 1}\n        save: R\n      - send: {address: '${R}', "
                   "header: 1}\n"),
         7, 25, "address cannot use a saved reply"},
        {"repeat 9 deep", NestedRepeats(9), 5, 9 + 8 * 28, "repeat nested more than 8 deep"},
        {"repeat times over 10^6", WithSteps("      - repeat: {times: 1000001, steps: [{wait: 1}]}\n"), 5, 25,
         "times must be a number from 1 to 1000000"},
        {"a key given twice", WithSteps("      - {wait: 1, wait: 2}\n"), 5, 19, "'wait' is given twice"},
        {"no tests", "name: t\n", 1, 1, "the file has no 'tests'"},
        {"aliases without end", AliasBomb(), -1, -1, "more than 100000 steps (aliases included)"},
        {"over 1 MiB", "name: t\n#" + std::string(kMaxFileBytes, 'x') + "\n", 0, 0,
         "the file is over 1048576 bytes"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadResult read = ReadSequenceText(c.text, "f.yaml");
        ASSERT_FALSE(read.sequence);
        EXPECT_NE(read.error.message.find(c.message), std::string::npos) << read.error.message;
        if (c.line >= 0) {
            EXPECT_EQ(read.error.at.line, c.line) << read.error.text();
            EXPECT_EQ(read.error.at.column, c.column) << read.error.text();
        }
        EXPECT_EQ(read.error.text().rfind("f.yaml:", 0), 0u);
    }
    // Eight deep is still allowed.
    EXPECT_TRUE(ReadSequenceText(NestedRepeats(8), "f.yaml").sequence);
}

TEST(SequenceFile, StepsThatNeedTheOutsideAreRefusedWithoutIt) {
    const ReadResult read = ReadSequenceText(
        WithSteps("      - wait: 1\n      - control: coin 10 1\n      - ask: ok?\n"), "f.yaml");
    ASSERT_TRUE(read.sequence);
    const auto noSocket = CheckNeeds(*read.sequence, {false, true});
    ASSERT_TRUE(noSocket);
    EXPECT_EQ(noSocket->text(),
              "f.yaml:6:9: control steps need the virtual bus's control socket: give --control SOCKET or the "
              "file's control key");
    const auto noOperator = CheckNeeds(*read.sequence, {true, false});
    ASSERT_TRUE(noOperator);
    EXPECT_EQ(noOperator->text(),
              "f.yaml:7:9: ask steps need an operator at a terminal; give --assume yes or no");
    EXPECT_FALSE(CheckNeeds(*read.sequence, {true, true}));
}

}  // namespace
}  // namespace sequences
