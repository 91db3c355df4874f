#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "cctalk/Commands.h"
#include "serial/FakeLine.h"

namespace cctalk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The frame as it must appear on the line: the bytes given and their checksum.
Bytes Framed(Bytes frame) {
    frame.push_back(Checksum(frame.data(), frame.size()));
    return frame;
}

struct RequestCase {
    const char* name;
    std::function<void(Link&)> call;
    Bytes sent;
};

void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandRequests : public ::testing::TestWithParam<RequestCase> {};

TEST_P(CommandRequests, SendExactlyTheirFrame) {
    serial::Sio sio(serial::FakeLineFactory());
    std::uint8_t port = 3;
    ASSERT_EQ(sio.SioReset(port, 1024, 1024), 0);
    auto& fake = *static_cast<serial::FakeLine*>(sio.line(port));
    fake.setEcho(false);  // the routine sends and gives up; only the bytes sent matter here
    Link link{sio, port};
    GetParam().call(link);
    EXPECT_EQ(fake.sent(), GetParam().sent);
}

TestBuffer testBuffer;
AnswerBuffer answer;
EventBuffer events;
ButtonId button;
Counters counters;
std::string text;
std::uint8_t b1, b2, b3, b4;
std::uint8_t readBlock[8];
const std::uint8_t block[8] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5};

INSTANTIATE_TEST_SUITE_P(
    AllRoutines, CommandRequests,
    ::testing::Values(
        RequestCase{"Test", [](Link& l) { CmdTest(l, 2, 0x1234, 7, testBuffer); }, Framed({2, 3, 1, 255, 0x12, 0x34, 7})},
        RequestCase{"SimplePoll", [](Link& l) { CmdSimplePoll(l, 2); }, Framed({2, 0, 1, 254})},
        RequestCase{"AdressPoll", [](Link& l) { CmdAdressPoll(l, answer); }, Framed({0, 0, 1, 253})},
        RequestCase{"AdressClash", [](Link& l) { CmdAdressClash(l, 9, answer); }, Framed({9, 0, 1, 252})},
        RequestCase{"AddressChange", [](Link& l) { CmdAddressChange(l, 2, 5); }, Bytes{2, 1, 1, 251, 5, 252}},
        RequestCase{"AddressRandom", [](Link& l) { CmdAddressRandom(l, 2); }, Framed({2, 0, 1, 250})},
        RequestCase{"RequestPollingPriority", [](Link& l) { CmdRequestPollingPriority(l, 2, b1, b2); },
                    Framed({2, 0, 1, 249})},
        RequestCase{"RequestStatus", [](Link& l) { CmdRequestStatus(l, 2, b1); }, Framed({2, 0, 1, 248})},
        RequestCase{"RequestManufacturerId", [](Link& l) { CmdRequestManufacturerId(l, 2, text); },
                    Framed({2, 0, 1, 246})},
        RequestCase{"RequestEquipmentCategoryId", [](Link& l) { CmdRequestEquipmentCategoryId(l, 2, text); },
                    Framed({2, 0, 1, 245})},
        RequestCase{"RequestProductCode", [](Link& l) { CmdRequestProductCode(l, 2, text); }, Framed({2, 0, 1, 244})},
        RequestCase{"RequestDatabaseVersion", [](Link& l) { CmdRequestDatabaseVersion(l, 2); },
                    Framed({2, 0, 1, 243})},
        RequestCase{"RequestSerialNumber", [](Link& l) { CmdRequestSerialNumber(l, 2); }, Framed({2, 0, 1, 242})},
        RequestCase{"RequestSoftwareRevision", [](Link& l) { CmdRequestSoftwareRevision(l, 2, text); },
                    Framed({2, 0, 1, 241})},
        RequestCase{"TestSolenoids", [](Link& l) { CmdTestSolenoids(l, 2, 0x81); }, Framed({2, 1, 1, 240, 0x81})},
        RequestCase{"TestOutputLines", [](Link& l) { CmdTestOutputLines(l, 2, 0x42); }, Framed({2, 1, 1, 238, 0x42})},
        RequestCase{"ReadInputLines", [](Link& l) { CmdReadInputLines(l, 2); }, Framed({2, 0, 1, 237})},
        RequestCase{"ReadOptoStates", [](Link& l) { CmdReadOptoStates(l, 2); }, Framed({2, 0, 1, 236})},
        RequestCase{"LatchOutputLines",
                    [](Link& l) { CmdLatchOutputLines(l, 40, LampData{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}); },
                    Framed({40, 10, 1, 233, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
        RequestCase{"ModifyInhibitStatus", [](Link& l) { CmdModifyInhibitStatus(l, 2, 0xF0, 0x0F); },
                    Framed({2, 2, 1, 231, 0xF0, 0x0F})},
        RequestCase{"RequestInhibitStatus", [](Link& l) { CmdRequestInhibitStatus(l, 2, b1, b2); },
                    Framed({2, 0, 1, 230})},
        RequestCase{"ReadBufferedCreditCoin", [](Link& l) { CmdReadBufferedCredit(l, 2, events, 'C'); },
                    Framed({2, 0, 1, 229})},
        RequestCase{"ReadBufferedCreditBill", [](Link& l) { CmdReadBufferedCredit(l, 40, events, 'B'); },
                    Framed({40, 0, 1, 159})},
        RequestCase{"ModifyMasterInhibitStatus", [](Link& l) { CmdModifyMasterInhibitStatus(l, 2, 1); },
                    Framed({2, 1, 1, 228, 1})},
        RequestCase{"RequestMasterInhibitStatus", [](Link& l) { CmdRequestMasterInhibitStatus(l, 2, b1); },
                    Framed({2, 0, 1, 227})},
        RequestCase{"ModifySorterOverrideStatus", [](Link& l) { CmdModifySorterOverrideStatus(l, 2, 0x55); },
                    Framed({2, 1, 1, 222, 0x55})},
        RequestCase{"RequestSorterOverrideStatus", [](Link& l) { CmdRequestSorterOverrideStatus(l, 2, b1); },
                    Framed({2, 0, 1, 221})},
        RequestCase{"PinCode", [](Link& l) { CmdPinCode(l, 2, 0x01020304); }, Framed({2, 4, 1, 218, 4, 3, 2, 1})},
        RequestCase{"PayoutStatus", [](Link& l) { CmdPayoutStatus(l, 3); }, Framed({3, 0, 1, 217})},
        RequestCase{"DataStorageAvailability",
                    [](Link& l) { CmdDataStorageAvailability(l, 2, b1, b2, b3, b4); }, Framed({2, 0, 1, 216})},
        RequestCase{"ReadDataBlock", [](Link& l) { CmdReadDataBlock(l, 2, 0x0102, 4, readBlock); },
                    Framed({2, 3, 1, 215, 1, 2, 4})},
        RequestCase{"WriteDataBlock", [](Link& l) { CmdWriteDataBlock(l, 2, 0x0010, 3, block); },
                    Framed({2, 5, 1, 214, 0, 16, 0xA1, 0xA2, 0xA3})},
        RequestCase{"BuildCode", [](Link& l) { CmdBuildCode(l, 2, text); }, Framed({2, 0, 1, 192})},
        RequestCase{"KeypadControl", [](Link& l) { CmdKeypadControl(l, 2); }, Framed({2, 0, 1, 191})},
        RequestCase{"RequestCoinId", [](Link& l) { CmdRequestCoinId(l, 2, 12, text); }, Framed({2, 1, 1, 184, 12})},
        RequestCase{"StopHopper", [](Link& l) { CmdStopHopper(l, 3); }, Framed({3, 0, 1, 172})},
        RequestCase{"AddressMode", [](Link& l) { CmdAddressMode(l, 2); }, Framed({2, 0, 1, 169})},
        RequestCase{"DispenseCount", [](Link& l) { CmdDispenseCount(l, 3); }, Framed({3, 0, 1, 168})},
        RequestCase{"HopperCount", [](Link& l) { CmdHopperCount(l, 3, 3); },
                    Framed({3, 9, 1, 167, 0, 0, 0, 0, 0, 0, 0, 0, 3})},
        RequestCase{"HopperStatus", [](Link& l) { CmdHopperStatus(l, 3, b1, b2, b3, b4); }, Framed({3, 0, 1, 166})},
        RequestCase{"HopperEnable", [](Link& l) { CmdHopperEnable(l, 3); }, Framed({3, 1, 1, 164, 165})},
        RequestCase{"ReadElMehCounter", [](Link& l) { CmdReadElMehCounter(l, 2, counters); }, Framed({2, 0, 1, 31})},
        RequestCase{"ElMehCounter", [](Link& l) { CmdElMehCounter(l, 2, CounterSteps{8, 7, 6, 5, 4, 3, 2, 1}); },
                    Framed({2, 8, 1, 30, 8, 7, 6, 5, 4, 3, 2, 1})},
        RequestCase{"OneWireDallasButton", [](Link& l) { Cmd1WireDallasButton(l, 2, button); }, Framed({2, 0, 1, 20})},
        RequestCase{"KomunikacijaVer", [](Link& l) { CmdKomunikacijaVer(l, 2); }, Framed({2, 0, 1, 4})},
        RequestCase{"Reset", [](Link& l) { CmdReset(l, 2); }, Framed({2, 0, 1, 1})},
        // A block the length byte cannot describe is refused before anything is sent.
        RequestCase{"WriteDataBlockTooLong",
                    [](Link& l) {
                        std::vector<std::uint8_t> big(255, 1);
                        EXPECT_EQ(CmdWriteDataBlock(l, 2, 0, 254, big), lsNotOk);
                        EXPECT_EQ(CmdWriteDataBlock(l, 2, 0, 255, big), lsNotOk);
                    },
                    Bytes{}},
        RequestCase{"WriteDataBlockShortBuffer",
                    [](Link& l) { EXPECT_EQ(CmdWriteDataBlock(l, 2, 0, 9, std::span(block, 8)), lsNotOk); },
                    Bytes{}}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

TEST(CommandRequests, LongestWriteBlockStillFitsItsLengthByte) {
    serial::Sio sio(serial::FakeLineFactory());
    std::uint8_t port = 0;
    ASSERT_EQ(sio.SioReset(port, 1024, 1024), 0);
    auto& fake = *static_cast<serial::FakeLine*>(sio.line(port));
    fake.setEcho(false);
    Link link{sio, port};
    std::vector<std::uint8_t> data(253, 0x11);
    CmdWriteDataBlock(link, 2, 0x1FFF, 253, data);
    ASSERT_EQ(fake.sent().size(), 4u + 255u + 1u);
    EXPECT_EQ(fake.sent()[1], 255);
    EXPECT_EQ(fake.sent()[4], 0x1F);
    EXPECT_EQ(fake.sent()[5], 0xFF);
}

}  // namespace
}  // namespace cctalk
