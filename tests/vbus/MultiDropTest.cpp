// Several devices on one bus: address change, address random (also broadcast) and reset.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tests/vbus/VbusTestSupport.h"
#include "vbus/Bus.h"

namespace vbus {
namespace {

using test::Ack;
using test::Req;

void BusWithThreeButtonsAt7(Bus& bus, unsigned deviceSeed) {
    for (int i = 0; i < 3; ++i) bus.add(MakeDevice("button", 7, deviceSeed));
}

std::vector<std::uint8_t> Addresses(const Bus& bus) {
    std::vector<std::uint8_t> addresses;
    for (const auto& d : bus.devices()) addresses.push_back(d->address());
    return addresses;
}

// Three like devices at one address (even with one seed of their own) draw apart on a broadcast
// randomise, never to 0 or 1; the addresses then hold over a reset, and an address change answers
// from the old address and moves the device to the new one.
TEST(MultiDropTest, DevicesAtOneAddressDrawApartAndKeepTheirAddressOverAReset) {
    Bus bus(42);
    BusWithThreeButtonsAt7(bus, 1);
    // Everyone answers the broadcast at once from address 7: the three ACKs merge into one.
    EXPECT_EQ(bus.answer(Req(0, 250), 0), Ack(7));
    const auto moved = Addresses(bus);
    EXPECT_EQ(std::set<std::uint8_t>(moved.begin(), moved.end()).size(), 3u);
    for (auto a : moved) {
        EXPECT_GE(a, 2);
        EXPECT_EQ(bus.answer(Req(a, 254), 0), Ack(a)) << int(a);
    }
    EXPECT_EQ(bus.answer(Req(7, 254), 0), Bytes{});

    // The same seed draws the same addresses; another seed others.
    Bus again(42), other(43);
    BusWithThreeButtonsAt7(again, 1);
    BusWithThreeButtonsAt7(other, 1);
    again.answer(Req(0, 250), 0);
    other.answer(Req(0, 250), 0);
    EXPECT_EQ(Addresses(again), moved);
    EXPECT_NE(Addresses(other), moved);

    const std::uint8_t first = moved[0];
    EXPECT_EQ(bus.answer(Req(first, 1), 0), Ack(first));
    EXPECT_EQ(bus.answer(Req(first, 254), 0), Ack(first));
    EXPECT_EQ(bus.answer(Req(first, 251, {99}), 0), Ack(first));
    EXPECT_EQ(bus.answer(Req(99, 254), 0), Ack(99));
    EXPECT_EQ(bus.answer(Req(first, 254), 0), Bytes{});
    // A directed randomise moves only the device addressed.
    EXPECT_EQ(bus.answer(Req(99, 250), 0), Ack(99));
    EXPECT_EQ(Addresses(bus)[1], moved[1]);
    EXPECT_EQ(Addresses(bus)[2], moved[2]);
    for (auto a : Addresses(bus)) EXPECT_GE(a, 2);
    // 0 and 1 are no address for a device.
    EXPECT_EQ(bus.answer(Req(moved[1], 251, {1}), 0), test::Rep(moved[1], 5));
}

}  // namespace
}  // namespace vbus
