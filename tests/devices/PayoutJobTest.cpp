#include <gtest/gtest.h>

#include <algorithm>

#include "ScriptedDevice.h"
#include "devices/PayoutJob.h"

namespace devices {
namespace {

using namespace devices::test;

// A hopper that pays one coin per status read while it has coins; it runs dry when they are out.
class PayoutTest : public ScriptedDevice {
protected:
    void SetUp() override {
        ScriptedDevice::SetUp();
        on(164, Ack());
        on(242, Ack({0x11, 0x22, 0x33}));
        on(167, [this](const Bytes& data) {
            ++counter;
            remaining = data.back();
            paid = unpaid = 0;
            return Ack();
        });
        on(166, [this](const Bytes&) {
            if (remaining > 0 && !stuck) {
                if (coins > 0) {
                    --coins;
                    --remaining;
                    ++paid;
                } else {
                    unpaid = remaining;
                    remaining = 0;
                }
            }
            return Ack({counter, remaining, paid, unpaid});
        });
        on(172, [this](const Bytes&) {
            const std::uint8_t left = remaining;
            unpaid = remaining;
            remaining = 0;
            return Ack({left});
        });
    }

    // Steps until done, at most `limit` steps.
    void run(PayoutJob& job, int limit = 100) {
        for (int i = 0; i < limit && !job.done(); ++i) job.step();
        ASSERT_TRUE(job.done());
    }

    int count(std::uint8_t header) const {
        const auto h = headers();
        return static_cast<int>(std::count(h.begin(), h.end(), header));
    }

    std::uint8_t counter = 40, remaining = 0, paid = 0, unpaid = 0;
    int coins = 100;
    bool stuck = false;
    Hopper hopper{link, kAddress};
};

TEST_F(PayoutTest, AllPaid) {
    paid = 9;  // left from an earlier payout: must not count for this one
    PayoutJob job(hopper, 3);
    run(job);
    EXPECT_TRUE(job.report().allPaid());
    EXPECT_EQ(job.report().paid, 3);
    EXPECT_EQ(job.report().unpaid, 0);
    EXPECT_EQ(headers(), (std::vector<std::uint8_t>{164, 166, 167, 166, 166, 166, 164}));
    EXPECT_EQ(requests.front().data, Bytes{165});
    EXPECT_EQ(requests.back().data, Bytes{0});
    EXPECT_EQ(requests[2].data, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 3}));
}

TEST_F(PayoutTest, UnpaidWhenTheHopperRunsDry) {
    coins = 2;
    PayoutJob job(hopper, 5, DispenseForm::Serial);
    run(job);
    EXPECT_FALSE(job.report().allPaid());
    EXPECT_EQ(job.report().paid, 2);
    EXPECT_EQ(job.report().unpaid, 3);
    EXPECT_EQ(job.report().stopped, StopReason::None);
    EXPECT_EQ(requests.at(3).data, (Bytes{0x11, 0x22, 0x33, 5}));  // the serial form, after 242
}

TEST_F(PayoutTest, EmergencyStopWhenInterrupted) {
    coins = 10;
    PayoutJob job(hopper, 6);
    while (job.report().paid < 2) job.step();
    job.stop(StopReason::Interrupted);
    run(job);
    EXPECT_EQ(job.report().stopped, StopReason::Interrupted);
    EXPECT_EQ(job.report().stopUnpaid, 4);
    EXPECT_EQ(job.report().paid, 2);
    EXPECT_EQ(job.report().unpaid, 4);
    EXPECT_FALSE(job.report().allPaid());
    const auto h = headers();
    EXPECT_EQ(std::vector<std::uint8_t>(h.end() - 3, h.end()), (std::vector<std::uint8_t>{172, 166, 164}));
}

TEST_F(PayoutTest, AStatusThatNeverChangesEndsAtTheCallersTimeout) {
    stuck = true;
    PayoutJob job(hopper, 4);
    const double deadline = fake().nowMs() + 2000;
    while (!job.done()) {
        if (fake().nowMs() > deadline) job.stop(StopReason::Timeout);
        job.step();
        fake().advanceMs(100);  // the caller's poll interval
    }
    EXPECT_EQ(job.report().stopped, StopReason::Timeout);
    EXPECT_EQ(count(172), 1);
    EXPECT_EQ(job.report().paid, 0);
    EXPECT_EQ(job.report().unpaid, 4);
}

TEST_F(PayoutTest, RefusedDispenseEndsDisabledWithoutPolling) {
    on(167, Nak());
    PayoutJob job(hopper, 2);
    run(job);
    EXPECT_EQ(job.report().failure, Outcome::Refused);
    EXPECT_FALSE(job.report().allPaid());
    EXPECT_EQ(headers(), (std::vector<std::uint8_t>{164, 166, 167, 164}));
}

TEST_F(PayoutTest, SilentHopperFailsAtEnable) {
    on(164, Silent());
    PayoutJob job(hopper, 2);
    run(job);
    EXPECT_EQ(job.report().failure, Outcome::NoReply);
    EXPECT_EQ(headers(), std::vector<std::uint8_t>{164});
}

}  // namespace
}  // namespace devices
