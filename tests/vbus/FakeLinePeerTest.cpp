// The bus as the fake line's frame peer: the command routines against the device models in
// process, on the fake line's virtual clock.
#include <gtest/gtest.h>

#include "cctalk/Commands.h"
#include "serial/FakeLine.h"
#include "serial/Sio.h"
#include "vbus/Bus.h"

namespace vbus {
namespace {

using namespace cctalk;

TEST(FakeLinePeerTest, HopperPaysOutOnTheVirtualClock) {
    serial::Sio sio(serial::FakeLineFactory());
    ASSERT_EQ(sio.SioReset(0, 1024, 1024), 0);
    auto& line = dynamic_cast<serial::FakeLine&>(*sio.line(0));
    Bus bus(1);
    AddDefaultDevices(bus, 1);
    line.setFramePeer(
        [&](const std::vector<std::uint8_t>& frame) { return bus.answer(frame, line.nowMs()); });
    std::uint8_t port = 0;
    Link link{sio, port};

    EXPECT_EQ(CmdHopperEnable(link, 3), lsAck);
    EXPECT_EQ(CmdHopperCount(link, 3, 4), lsAck);
    std::uint8_t events = 0, remaining = 0, paid = 0, unpaid = 0;
    ASSERT_TRUE(CmdHopperStatus(link, 3, events, remaining, paid, unpaid));
    EXPECT_EQ(remaining, 4);
    line.advanceMs(450);  // two coins at 200 ms each
    ASSERT_TRUE(CmdHopperStatus(link, 3, events, remaining, paid, unpaid));
    EXPECT_EQ(paid, 2);
    EXPECT_EQ(remaining, 2);
    line.advanceMs(400);
    EXPECT_EQ(CmdDispenseCount(link, 3), 4u);

    AnswerBuffer answer{};
    CmdAdressPoll(link, answer);
    EXPECT_EQ(answer[0], 2);
    EXPECT_EQ(answer[8], 100);
    EXPECT_EQ(answer[9], 0);
}

}  // namespace
}  // namespace vbus
