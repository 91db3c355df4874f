// Devices in the CRC-16 checksum form on the virtual bus. Frames are written out whole; their CRC
// bytes come from the same independent script as the CRC table in tests/cctalk.
#include <gtest/gtest.h>

#include "vbus/Bus.h"
#include "vbus/LineEngine.h"
#include "vbus/Options.h"

namespace vbus {
namespace {

const Bytes kCrcPoll40{40, 0, 182, 254, 33};
const Bytes kCrcAck{1, 0, 48, 0, 55};
const Bytes kCrcNak{1, 0, 149, 5, 103};
const Bytes kCrcAddressPoll{0, 0, 178, 253, 62};
const Bytes kCrcSerialRequest40{40, 0, 58, 242, 224};
const Bytes kPoll40{40, 0, 1, 254, 217};
const Bytes kAddressPoll{0, 0, 1, 253, 2};

// An 8-bit bill validator at 10 and a CRC-16 one at 40.
Bus MixedBus() {
    Bus bus(1);
    bus.add(MakeDevice("bill", 10, 1));
    auto crc = MakeDevice("bill", 40, 1);
    crc->setCrc16(true);
    bus.add(std::move(crc));
    return bus;
}

TEST(Crc16Devices, AnswerOnlyFramesInTheirFormAndReplyInIt) {
    Bus bus = MixedBus();
    EXPECT_EQ(bus.answer(kCrcPoll40, 0), kCrcAck);
    EXPECT_TRUE(bus.answer(kPoll40, 0).empty());
    // Serial number 0x280001, lowest byte first, under a CRC of its own.
    EXPECT_EQ(bus.answer(kCrcSerialRequest40, 0), (Bytes{1, 3, 40, 0, 1, 0, 40, 57}));
    // Address polls reach only the devices of their own form.
    EXPECT_EQ(bus.answer(kCrcAddressPoll, 0), Bytes{40});
    EXPECT_EQ(bus.answer(kAddressPoll, 0), Bytes{10});
    // An injected refusal comes in the device's form too.
    bus.faults().headerFaults.push_back({254, 40, 5});
    EXPECT_EQ(bus.answer(kCrcPoll40, 0), kCrcNak);
}

TEST(Crc16Devices, TheLineEngineHandsCrcFramesOnInsteadOfCallingThemBad) {
    Bus bus = MixedBus();
    LineEngine engine(bus, LineSettings{9600, false});
    std::string log;
    engine.setLog([&](double, const std::string& line) { log += line + "\n"; });
    engine.hostBytes(kCrcPoll40, 0);
    Bytes expected = kCrcPoll40;
    expected.insert(expected.end(), kCrcAck.begin(), kCrcAck.end());
    EXPECT_EQ(engine.takeDue(0), expected);
    EXPECT_NE(log.find("bill@40:crc16"), std::string::npos) << log;
}

TEST(Crc16Devices, CommandLineAddsThemAndGivesASecondDeviceOfAKindItsOwnSerial) {
    Options o;
    ASSERT_EQ(ParseOptions({"--device", "bill:41:crc16", "--device", "coin:11"}, o), std::nullopt);
    Bus bus;
    ASSERT_EQ(BuildBus(o, bus), std::nullopt);
    EXPECT_TRUE(bus.deviceAt(41)->crc16());
    EXPECT_FALSE(bus.deviceAt(11)->crc16());
    EXPECT_FALSE(bus.deviceAt(40)->crc16());  // the default set is untouched
    EXPECT_NE(bus.deviceAt(41)->identity().serial, bus.deviceAt(40)->identity().serial);
    EXPECT_NE(bus.deviceAt(11)->identity().serial, bus.deviceAt(10)->identity().serial);

    for (const std::string bad : {"bill:41:crc8", "bill:41:", "bill::crc16", "bill:1:crc16"}) {
        Options refused;
        EXPECT_NE(ParseOptions({"--device", bad}, refused), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace vbus
