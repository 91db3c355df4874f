// The credits and bills steps of a sequence on the fake line: what the first read finds already
// buffered, and a master inhibit that cannot be read or put back.
#include <gtest/gtest.h>

#include "tests/sequences/SequenceOnFakeLine.h"

namespace sequences {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::Ack;
using testsupport::Answer;
using testsupport::Nak;
using testsupport::Silent;

class AcceptorSteps : public SequenceOnFakeLine {
protected:
    // The one step of a one-case sequence.
    StepResult runStep(const std::string& step) {
        const auto steps = run("      - " + step + "\n");
        return steps.empty() ? StepResult{} : steps.back();
    }
};

TEST_F(AcceptorSteps, CoinsBufferedBeforeTheFirstReadAreNamedButNeverCounted) {
    struct Case {
        const char* expect;
        Outcome outcome;
    };
    // Channels 1 and 3 wait in the buffer at the first read; channel 2 comes after it.
    const Case cases[] = {{"[2]", Outcome::Passed}, {"[1]", Outcome::Failed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expect);
        auto polls = std::make_shared<int>(0);
        device.on(229, [polls](const Bytes&) {
            return ++*polls == 1 ? Ack({2, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0})
                                 : Ack({3, 2, 1, 3, 1, 1, 1, 0, 0, 0, 0});
        });
        const StepResult step = runStep(
            std::string("credits: {address: 2, within: 1}\n        expect: {coins: ") + c.expect + "}");
        EXPECT_EQ(step.outcome, c.outcome) << step.expected << " / " << step.got;
        EXPECT_EQ(step.message, "ready: event counter 2, buffered [1, 3]; coins [2]");
    }
}

TEST_F(AcceptorSteps, CoinsExpectedByIdAreReportedAsMoneyWithTheirSum) {
    device.on(184, [](const Bytes& d) {
        return testsupport::AckText(d.at(0) == 1 ? "EU100A" : d.at(0) == 2 ? "EU050A" : "......");
    });
    auto polls = std::make_shared<int>(0);
    device.on(229, [polls](const Bytes&) {
        return ++*polls == 1 ? Ack({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
                             : Ack({2, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0});
    });
    const StepResult step =
        runStep("credits: {address: 2, within: 1}\n        expect: {coins: [EU100A, EU050A]}");
    EXPECT_EQ(step.outcome, Outcome::Passed) << step.expected << " / " << step.got;
    EXPECT_EQ(
        step.message,
        "ready: event counter 0, buffered []; coins [1 (EU100A 1.00 EUR), 2 (EU050A 0.50 EUR)]; EUR 1.50");
}

TEST_F(AcceptorSteps, AMasterInhibitNotReadOrNotPutBackFailsTheStep) {
    struct Case {
        const char* name;
        Answer read, restore;
        const char* expected;
        int polls;
    };
    const Case cases[] = {
        {"not read", Silent(), Ack(), "the master inhibit (227)", 0},
        {"not put back", Ack({0}), Nak(), "the master inhibit put back (228)", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.requests().clear();
        device.on(227, c.read);
        device.on(228, [&c](const Bytes& d) { return d.at(0) == 1 ? Ack() : c.restore; });
        device.on(229, Ack({5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        const StepResult step = runStep("credits: {address: 2, accept: true, within: 0}");
        EXPECT_EQ(step.outcome, Outcome::Failed);
        EXPECT_EQ(step.expected, c.expected);
        EXPECT_EQ(device.count(229), c.polls);
    }
}

}  // namespace
}  // namespace sequences
