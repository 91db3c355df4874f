#include <gtest/gtest.h>

#include "serial/FakeLine.h"
#include "serial/Sio.h"

namespace serial {
namespace {

class SioTest : public ::testing::Test {
protected:
    Sio sio{FakeLineFactory()};
    FakeLine& fake(int port) { return *static_cast<FakeLine*>(sio.line(port)); }
};

TEST_F(SioTest, OpensConfiguresAndTalks) {
    ASSERT_EQ(sio.SioReset(2, 1024, 1024), 0);
    EXPECT_TRUE(fake(2).isOpen());
    EXPECT_EQ(sio.SioBaud(2, 5), 0);
    EXPECT_EQ(sio.SioParms(2, 0, 0, 8), 0);
    EXPECT_EQ(sio.SioDTR(2, 'S'), 0);
    EXPECT_EQ(sio.SioRTS(2, 'S'), 0);
    EXPECT_EQ(fake(2).baudRate(), 9600);
    EXPECT_EQ(fake(2).dataBits(), 8);
    EXPECT_EQ(fake(2).parityCode(), 0);
    EXPECT_EQ(fake(2).stopCode(), 0);
    EXPECT_TRUE(fake(2).dtr());
    EXPECT_TRUE(fake(2).rts());
    EXPECT_EQ(sio.SioDTR(2, 'R'), 1);
    EXPECT_EQ(sio.SioDTR(2, 'C'), 0);
    EXPECT_EQ(sio.SioDTR(2, 'R'), 0);
    EXPECT_EQ(sio.SioDTR(2, 'X'), IE_BADPARM);

    EXPECT_EQ(sio.SioGetc(2), IE_NOBYTE);
    sio.SioPutc(2, 0x44);
    EXPECT_EQ(sio.SioGetc(2), 0x44);  // the echo
    const std::uint8_t burst[3] = {1, 2, 3};
    EXPECT_EQ(sio.SioPuts(2, burst, 3), 3);
    EXPECT_EQ(sio.SioRxClear(2), 0);
    EXPECT_EQ(sio.SioGetc(2), IE_NOBYTE);
    EXPECT_EQ(fake(2).sent(), (std::vector<std::uint8_t>{0x44, 1, 2, 3}));

    EXPECT_EQ(sio.SioDone(2), 0);
    EXPECT_FALSE(fake(2).isOpen());
}

TEST_F(SioTest, BaudCodesMapToTheListedRates) {
    const int rates[] = {110, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    ASSERT_EQ(sio.SioReset(0, 1024, 1024), 0);
    EXPECT_EQ(sio.baudRate(0), 9600);
    for (int code = 0; code < 10; ++code) {
        EXPECT_EQ(BaudRateOfCode(code), rates[code]);
        EXPECT_EQ(sio.SioBaud(0, code), 0);
        EXPECT_EQ(fake(0).baudRate(), rates[code]);
        EXPECT_EQ(sio.baudRate(0), rates[code]);
    }
    EXPECT_EQ(sio.SioBaud(0, 10), IE_BAUDRATE);
    EXPECT_EQ(sio.SioBaud(0, -1), IE_BAUDRATE);
    EXPECT_EQ(fake(0).baudRate(), 115200);
    EXPECT_EQ(sio.baudRate(0), 115200);
}

TEST_F(SioTest, OpenFailureIsNegative) {
    sio.line(3);  // created, then told to refuse
    fake(3).setOpenable(false);
    EXPECT_LT(sio.SioReset(3, 1024, 1024), 0);
    EXPECT_FALSE(fake(3).isOpen());
}

TEST_F(SioTest, CallsOnAPortNeverOpenedAreNegativeAndHarmless) {
    const std::uint8_t byte = 0x44;
    EXPECT_EQ(sio.SioDone(4), 0);
    EXPECT_LT(sio.SioBaud(4, 5), 0);
    EXPECT_LT(sio.SioParms(4, 0, 0, 8), 0);
    EXPECT_LT(sio.SioDTR(4, 'S'), 0);
    EXPECT_LT(sio.SioRTS(4, 'S'), 0);
    EXPECT_LT(sio.SioSetInteger(4, 'W', 1), 0);
    EXPECT_LT(sio.SioPuts(4, &byte, 1), 0);
    EXPECT_LT(sio.SioPutc(4, byte), 0);
    EXPECT_LT(sio.SioGetc(4), 0);
    EXPECT_LT(sio.SioRxClear(4), 0);
    EXPECT_TRUE(fake(4).sent().empty());
    EXPECT_EQ(fake(4).baudRate(), 0);
    EXPECT_FALSE(fake(4).dtr());

    // The wait still takes its time on a closed line.
    sio.SioWaitRx(4, 10);
    EXPECT_DOUBLE_EQ(fake(4).nowMs(), 10.0);
}

TEST_F(SioTest, PortNumbersOutOfRangeAreRefused) {
    for (int port : {-1, Sio::kMaxPorts}) {
        EXPECT_EQ(sio.line(port), nullptr);
        EXPECT_EQ(sio.SioReset(port, 1024, 1024), IE_BADID);
        EXPECT_EQ(sio.SioGetc(port), IE_BADID);
        EXPECT_EQ(sio.SioPutc(port, 1), IE_BADID);
    }
    EXPECT_EQ(sio.SioReset(Sio::kMaxPorts - 1, 1024, 1024), 0);
}

TEST_F(SioTest, WriteModeAndUnknownParameters) {
    ASSERT_EQ(sio.SioReset(0, 1024, 1024), 0);
    EXPECT_EQ(sio.SioSetInteger(0, 'W', 1), 0);
    EXPECT_EQ(sio.SioSetInteger(0, 'W', 0), 0);
    EXPECT_EQ(sio.SioSetInteger(0, 'Q', 1), IE_BADPARM);
    EXPECT_EQ(sio.SioParms(0, 0, 0, 9), IE_BADPARM);
    EXPECT_EQ(fake(0).dataBits(), 0);
}

TEST_F(SioTest, WaitRxReturnsAsSoonAsAByteIsWaiting) {
    ASSERT_EQ(sio.SioReset(0, 1024, 1024), 0);
    fake(0).deliver({0x55}, 3.0);
    sio.SioWaitRx(0, 10);
    EXPECT_DOUBLE_EQ(fake(0).nowMs(), 3.0);
    EXPECT_EQ(sio.SioGetc(0), 0x55);
    sio.SioWaitRx(0, 10);
    EXPECT_DOUBLE_EQ(fake(0).nowMs(), 13.0);
}

TEST_F(SioTest, ReopeningDropsWhatWasQueued) {
    ASSERT_EQ(sio.SioReset(0, 1024, 1024), 0);
    sio.SioPutc(0, 9);
    ASSERT_EQ(sio.SioReset(0, 1024, 1024), 0);
    EXPECT_EQ(sio.SioGetc(0), IE_NOBYTE);
    EXPECT_EQ(fake(0).openCount(), 2);
}

}  // namespace
}  // namespace serial
