// The service steps of a sequence: what the reader refuses before anything is sent, and how the
// steps judge a device on the fake line (a write read back as something else, counters across
// their wrap, a block beyond what the device offers, a teach that runs out of time).
#include <gtest/gtest.h>

#include <memory>

#include "tests/sequences/SequenceOnFakeLine.h"

namespace sequences {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::Ack;
using testsupport::Nak;
using testsupport::Silent;

// The step follows "      - ", so its further keys must be indented by eight spaces to belong to
// the same list item. The rows with an expect on a second line rely on that.
std::string OneStep(const std::string& step) {
    return "tests:\n  - name: c\n    steps:\n      - " + step + "\n";
}

TEST(ServiceStepFile, BadValuesAreRefusedWithWhatIsWrong) {
    struct Case {
        const char* step;
        const char* message;
    };
    // Most limits are tried one step outside: 1 and 256 for 2 to 255, path 9 of 8, channel 17 of
    // 16. 4294967296 is 2 to the 32nd, which would become PIN 0 if it were cut to 32 bits.
    // "EU20\t0" reaches YAML as an escaped tab, so that ID has six characters and is refused for
    // the one that can't be printed, while EU200 is one short.
    const Case cases[] = {
        {"address: {address: 2, to: 1}", "to must be a number from 2 to 255"},
        {"address: {address: 2, to: 256}", "to must be a number from 2 to 255"},
        {"address: {address: 2}", "address needs to (2..255) or random: true"},
        {"sorter: {address: 2, paths: {1: 9}}", "paths path must be a number from 1 to 8"},
        {"sorter: {address: 2, paths: {17: 1}}", "paths channel must be a number from 1 to 16"},
        {"teach: {address: 2, channel: 0}", "channel must be a number from 1 to 16"},
        {"coin_id: {address: 2, channel: 1, id: EU200}", "id must be 6 printable characters"},
        {"coin_id: {address: 2, channel: 1, id: \"EU20\\t0\"}", "id must be 6 printable characters"},
        {"counters: {address: 2}\n        expect: {accept: \">= x\"}", "accept: \">= N\" needs N"},
        {"counters: {address: 2}\n        expect: {fraud: {changed: 1}}", "unknown key 'changed' in fraud"},
        {"counters: {address: 2}", "counters needs an expect on at least one counter"},
        {"pin: {address: 2, enter: 4294967296}", "enter must be a PIN: a number from 0 to 4294967295"},
        {"pin: {address: 2, enter: 1, clear: 1}", "pin takes one of enter, change or clear"},
        {"baud: {address: 2, switch: 12345}", "switch takes a rate both the public table and the line have"},
        {"storage: {address: 2, read: 0, write: 0, data: \"00\"}", "storage takes read or write"},
        {"storage: {address: 2, write: 0}", "storage write needs data"},
        {"storage: {address: 2, write: 0, data: \"00\"}\n        expect: {data: \"00\"}",
         "expect of storage belongs to a read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const ReadResult read = ReadSequenceText(OneStep(c.step), "t.yaml");
        ASSERT_FALSE(read.sequence);
        // A search and not a comparison, so the message may say more than the part given in the
        // table.
        EXPECT_NE(read.error.message.find(c.message), std::string::npos) << read.error.message;
    }
}

TEST(ServiceStepFile, APinIsNeverRepeatedInARefusal) {
    // One PIN is above the 32-bit range, one has letters in it and one is negative, so each way of
    // failing to read a number is covered.
    for (const char* pin : {"98765432109", "12a34", "-1234"}) {
        SCOPED_TRACE(pin);
        const ReadResult bad = ReadSequenceText(
            OneStep(std::string("pin: {address: 2, change: {old: 1, new: ") + pin + "}}"), "t.yaml");
        ASSERT_FALSE(bad.sequence);
        // Compared in full, unlike the table above, so no part of the refused PIN can appear in
        // it.
        EXPECT_EQ(bad.error.message, "new must be a PIN: a number from 0 to 4294967295");
    }
}

class ServiceSteps : public SequenceOnFakeLine {
protected:
    // Counts the requests with this header that reached the scripted device; the comparison adds 1
    // for a match and 0 otherwise.
    int sent(std::uint8_t header) const {
        int count = 0;
        for (const auto& request : device.requests()) count += request.header == header;
        return count;
    }
};

TEST_F(ServiceSteps, AWriteAcknowledgedButReadBackOtherwiseFailsWithBothValues) {
    // Both writes, 210 and 185, are acknowledged, but the reads at 209 and 184 return path 2 and
    // EU100A. A step that relied on the ack alone would pass here.
    device.on(210, Ack());
    device.on(209, Ack({2}));
    device.on(185, Ack());
    device.on(184, Ack({'E', 'U', '1', '0', '0', 'A'}));
    // The sorter step has to carry continue: true, or its failure would end the case before the
    // coin_id step ran.
    const auto steps =
        run("      - {continue: true, sorter: {address: 2, paths: {3: 5}}}\n"
            "      - coin_id: {address: 2, channel: 3, id: EU200A}\n");
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].outcome, Outcome::Failed);
    EXPECT_EQ(steps[0].expected, "channel 3 path 5");
    EXPECT_EQ(steps[0].got, "channel 3 path 2 read back");
    EXPECT_EQ(steps[1].outcome, Outcome::Failed);
    EXPECT_EQ(steps[1].expected, "channel 3 ID 'EU200A'");
    EXPECT_EQ(steps[1].got, "channel 3 ID 'EU100A' read back");
}

TEST_F(ServiceSteps, CountersJudgedExactAtLeastAndByTheirChangeAcrossTheWrap) {
    // The insertion counter goes from 0xFFFFFE to 1 between the two reads: a change of 3.
    auto reads = std::make_shared<int>(0);
    device.on(226, [reads](const Bytes&) {
        // The three bytes are sent lowest first: FE FF FF is 16777214. The next read gives 1, and
        // the change is taken modulo 2 to the 24th: 1 - 16777214 + 16777216 = 3.
        return ++*reads == 1 ? Ack({0xFE, 0xFF, 0xFF}) : Ack({1, 0, 0});
    });
    device.on(225, Ack({7, 0, 0}));
    // Byte 1 counts 256s, so this is exactly 256 and tests that ">= 256" includes its limit.
    device.on(194, Ack({0, 1, 0}));
    // A silent counter is shown as a dash in the message and does no harm to a step that doesn't
    // judge it; only the row that expects a fraud value fails.
    device.on(193, Silent());
    struct Case {
        const char* second;
        Outcome outcome;
        const char* got;
    };
    const Case cases[] = {
        {"{insertion: {changed_by: 3}, accept: 7, reject: \">= 256\"}", Outcome::Passed, ""},
        {"{insertion: {changed_by: 2}}", Outcome::Failed, "insertion changed by 3 (16777214 -> 1)"},
        {"{accept: \">= 8\"}", Outcome::Failed, "accept 7"},
        {"{fraud: 0}", Outcome::Failed, "no reply (a PIN-protected device stays silent until its PIN)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        *reads = 0;
        // The first step supplies the reading that changed_by is measured from. It asks for accept
        // alone, yet its message shows that the other counters were read too.
        const auto steps =
            run("      - counters: {address: 2}\n        expect: {accept: 7}\n"
                "      - counters: {address: 2}\n        expect: " +
                std::string(c.second) + "\n");
        ASSERT_EQ(steps.size(), 2u);
        EXPECT_EQ(steps[0].message, "insertion 16777214, accept 7, reject 256, fraud -");
        EXPECT_EQ(steps[1].outcome, c.outcome) << steps[1].expected;
        EXPECT_EQ(steps[1].got, c.got);
    }
}

TEST_F(ServiceSteps, ChangedByWithoutAnEarlierReadIsAnError) {
    device.on(226, Ack({1, 0, 0}));
    const auto steps = run("      - counters: {address: 2}\n        expect: {insertion: {changed_by: 1}}\n");
    ASSERT_EQ(steps.size(), 1u);
    // An error and not a failure: with nothing to subtract from, the device can't be judged at
    // all.
    EXPECT_EQ(steps[0].outcome, Outcome::Error);
    EXPECT_EQ(steps[0].message,
              "insertion changed_by needs an earlier counters step at address 2 that read it");
}

TEST_F(ServiceSteps, ABlockBeyondWhatTheDeviceOffersIsNeitherReadNorWritten) {
    device.on(216, Ack({2, 4, 16, 2, 16}));  // 4 blocks to read, 2 to write, 16 bytes each
    // Blocks count from 0, so with 4 readable ones the last is block 3, and with 2 writable ones
    // it is block 1. The third step names an existing block but brings 2 bytes for a block of 16.
    const auto steps =
        run("      - {continue: true, storage: {address: 2, read: 4}}\n"
            "      - {continue: true, storage: {address: 2, write: 2, data: \"00\"}}\n"
            "      - storage: {address: 2, write: 1, data: \"00 01\"}\n");
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].got, "4 readable blocks, block 4 is beyond them");
    EXPECT_EQ(steps[1].got, "2 writable blocks, block 2 is beyond them");
    EXPECT_EQ(steps[2].got, "2 bytes in the step");
    // Both counts must be 0 for the sum to be, so no block was read or written; the device was
    // asked only what it offers.
    EXPECT_EQ(sent(215) + sent(214), 0);
}

TEST_F(ServiceSteps, ATeachOutOfTimeIsAbortedAndTheDeviceSaysSo) {
    device.on(202, Ack());
    auto aborted = std::make_shared<bool>(false);
    // A request with the data byte 1 is the abort. Until it comes the device answers FE and the
    // teach keeps waiting; afterwards it answers FC. The leading 1 in both answers is the coin
    // count that ends up in "aborted after 1 coin".
    device.on(201, [aborted](const Bytes& data) {
        if (data == Bytes{1}) *aborted = true;
        return Ack({1, std::uint8_t(*aborted ? 0xFC : 0xFE)});
    });
    device.on(184, Ack({'.', '.', '.', '.', '.', '.'}));
    const auto steps = run("      - teach: {address: 2, channel: 4, within: 2}\n");
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_TRUE(*aborted);
    EXPECT_EQ(steps[0].outcome, Outcome::Failed);
    EXPECT_EQ(steps[0].expected, "done");
    // The ID in this text comes from the answer to header 184, so the result tells what the
    // channel holds after the abort.
    EXPECT_EQ(steps[0].got, "aborted after 1 coin, channel 4 is ......");
    EXPECT_EQ(steps[0].label, "teach 2 4");
}

TEST_F(ServiceSteps, AnUnverifiedBaudSwitchPutsTheHostBack) {
    device.on(218, Ack());
    device.on(113, Ack());
    // The device acknowledges the switch at 113 but stays silent to the poll that should confirm
    // it, so the new rate is never proved.
    device.on(254, Silent());
    const auto steps =
        run("      - pin: {address: 2, enter: 1234}\n      - baud: {address: 2, switch: 19200}\n");
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].label, "pin 2 enter");
    // The PIN must not show up in the step's message, just as its label says only that one was
    // entered.
    EXPECT_EQ(steps[0].message.find("1234"), std::string::npos);
    EXPECT_EQ(steps[1].outcome, Outcome::Failed);
    EXPECT_EQ(steps[1].got,
              "no answer at 19200; the host went back to 9600 baud and the device may be at 19200");
    // This is the host's end of the line: it has to return to 9600 although the device
    // acknowledged 19200, and the message therefore leaves the device's own rate open.
    EXPECT_EQ(fake().baudRate(), 9600);
}

}  // namespace
}  // namespace sequences
