// The bus scan against the virtual bus's device models on the fake line, in virtual time.
#include <gtest/gtest.h>

#include <map>

#include "cctalk/BusScan.h"
#include "serial/FakeLine.h"
#include "vbus/Bus.h"

namespace cctalk {
namespace {

// A bus of chosen devices as the fake line's frame peer; every frame is recorded with the form
// it held in.
class ScanFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sio.SioReset(port, 1024, 1024), 0);
        fake().setFramePeer([this](const std::vector<std::uint8_t>& frame) {
            frames.push_back(frame);
            // A line that has gone brings nothing back, neither echo nor answer.
            if (echoesUntil > 0 && frames.size() > echoesUntil) return std::vector<std::uint8_t>{};
            if (frames.size() == echoesUntil) fake().setEcho(false);
            return bus.answer(frame, fake().nowMs());
        });
    }
    serial::FakeLine& fake() { return *static_cast<serial::FakeLine*>(sio.line(port)); }
    void add(const std::string& kind, std::uint8_t address, bool crc16 = false) {
        auto device = vbus::MakeDevice(kind, address, address);
        device->setCrc16(crc16);
        bus.add(std::move(device));
    }
    static std::vector<std::uint8_t> Addresses(const ScanResult& result) {
        std::vector<std::uint8_t> addresses;
        for (const auto& d : result.devices) addresses.push_back(d.address);
        return addresses;
    }

    serial::Sio sio{serial::FakeLineFactory()};
    std::uint8_t port = 0;
    Link link{sio, port};
    vbus::Bus bus{1};
    std::vector<std::vector<std::uint8_t>> frames;
    std::size_t echoesUntil = 0;  // the line stops echoing after this frame; 0: never
};

TEST_F(ScanFixture, AddressPollFindsTheDevicesOfItsFormAndReadsWhoTheyAre) {
    add("hopper", 3);
    add("coin", 10);
    add("bill", 41, true);

    const ScanResult eightBit = ScanBus(link, ScanSettings{});
    EXPECT_FALSE(eightBit.swept);
    EXPECT_EQ(Addresses(eightBit), (std::vector<std::uint8_t>{3, 10}));
    const DeviceIdentity& coin = eightBit.devices[1];
    EXPECT_EQ(coin.checksum, ChecksumForm::Sum8);
    EXPECT_EQ(coin.category, "Coin Acceptor");
    EXPECT_EQ(coin.manufacturer, "VBS");
    EXPECT_EQ(coin.product, "VB-COIN6");
    EXPECT_EQ(coin.buildCode, "VB10");
    EXPECT_EQ(coin.serial, 0x0A0001u);
    EXPECT_EQ(coin.softwareRevision, "1.1.0");
    EXPECT_EQ(coin.commsRevision, (std::array<std::uint8_t, 3>{1, 4, 2}));

    ScanSettings both;
    both.pollForms = {ChecksumForm::Sum8, ChecksumForm::Crc16};
    const ScanResult all = ScanBus(link, both);
    ASSERT_EQ(Addresses(all), (std::vector<std::uint8_t>{3, 10, 41}));
    EXPECT_EQ(all.devices[2].checksum, ChecksumForm::Crc16);
    EXPECT_EQ(all.devices[2].category, "Bill Validator");
    EXPECT_EQ(all.devices[2].serial, 0x280001u);
    // The scan hands the link back as it found it: the console's form and waits.
    EXPECT_EQ(link.checksum, ChecksumForm::Sum8);
    EXPECT_EQ(link.firstByte.reads, kFirstByteEmptyReads);
    EXPECT_EQ(link.collectQuiet.waitMs, kCollectWaitMs);
}

TEST_F(ScanFixture, SweepTriesEveryAddressInBothFormsAndFindsEachDeviceInItsOwn) {
    add("coin", 10);
    add("bill", 41, true);
    ScanSettings settings;
    settings.sweep = true;

    const ScanResult result = ScanBus(link, settings);
    EXPECT_TRUE(result.swept);
    ASSERT_EQ(Addresses(result), (std::vector<std::uint8_t>{10, 41}));
    EXPECT_EQ(result.devices[0].checksum, ChecksumForm::Sum8);
    EXPECT_EQ(result.devices[1].checksum, ChecksumForm::Crc16);
    EXPECT_EQ(result.devices[1].product, "VB-BILL4");

    // Simple polls to 2..255, both forms except where the 8-bit one was answered, never to the
    // host or broadcast address, and no address poll; 111 in clear at the other bill validator
    // addresses (40, 42..47) that stayed silent in the CRC-16 form; then 111 and seven questions
    // to each device.
    std::map<int, int> polls;
    for (const auto& f : frames)
        if (f[3] == 254) ++polls[f[0]];
    EXPECT_EQ(polls.size(), 254u);
    EXPECT_EQ(polls.begin()->first, 2);
    EXPECT_EQ(polls.rbegin()->first, 255);
    for (const auto& [address, count] : polls) EXPECT_EQ(count, address == 10 ? 1 : 2) << address;
    EXPECT_EQ(result.framesSent, 254 * 2 - 1 + 7 + 2 * 8);
    EXPECT_EQ(static_cast<int>(frames.size()), result.framesSent);

    // Each silent address costs its two short looks (10 ms and the read after), not a second.
    EXPECT_LT(fake().nowMs(), 254 * 2 * 12.0);
}

TEST_F(ScanFixture, AddressPollWithNoAnswerFallsBackToTheSweep) {
    add("bill", 41, true);
    const ScanResult result = ScanBus(link, ScanSettings{});
    EXPECT_TRUE(result.swept);
    EXPECT_EQ(Addresses(result), (std::vector<std::uint8_t>{41}));
}

TEST_F(ScanFixture, RefusedAndUnansweredFieldsAreMissing) {
    add("coin", 10);
    bus.faults().headerFaults.push_back({242, 10, 5});  // NAK to the serial number
    bus.faults().brokenHeaders.insert(241);             // software revision breaks off halfway
    const ScanResult result = ScanBus(link, ScanSettings{});
    ASSERT_EQ(result.devices.size(), 1u);
    const DeviceIdentity& coin = result.devices[0];
    EXPECT_EQ(coin.serial, std::nullopt);
    EXPECT_EQ(coin.softwareRevision, std::nullopt);
    EXPECT_EQ(coin.category, "Coin Acceptor");
    EXPECT_EQ(coin.commsRevision, (std::array<std::uint8_t, 3>{1, 4, 2}));
}

TEST_F(ScanFixture, LineThatStopsEchoingEndsTheScanWithTheDevicesFoundSoFar) {
    add("hopper", 3);
    add("coin", 10);
    // Address poll, two confirming polls, 111 and seven questions to 3, 111 and two to 10: then
    // silence.
    echoesUntil = 1 + 2 + 8 + 3;
    const ScanResult result = ScanBus(link, ScanSettings{});
    EXPECT_TRUE(result.lineLost);
    ASSERT_EQ(Addresses(result), (std::vector<std::uint8_t>{3, 10}));
    EXPECT_EQ(result.devices[0].commsRevision, (std::array<std::uint8_t, 3>{1, 4, 2}));
    EXPECT_EQ(result.devices[1].manufacturer, "VBS");
    EXPECT_EQ(result.devices[1].product, std::nullopt);
    // Three silent echoes in a row, then no further frame.
    EXPECT_EQ(frames.size(), echoesUntil + 3);
}

}  // namespace
}  // namespace cctalk
