// cctalk-vbus as a real process on a real pseudo-terminal, driven through the real serial layer
// and every command routine once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <memory>
#include <string>

#include "cctalk/Commands.h"
#include "serial/SerialPortLine.h"
#include "serial/Sio.h"
#include "tests/support/TempFolder.h"
#include "vbus/VbusProcess.h"
#include "vbus/devices/DeviceKinds.h"
#include "vbus/devices/SimulatedButtonReader.h"

namespace vbus {
namespace {

using namespace cctalk;

// The seed the bus is started with; each default device gets seed + its address.
constexpr unsigned kSeed = 1;

std::unique_ptr<DeviceModel> Twin(const std::string& kind, std::uint8_t address) {
    return MakeDevice(kind, address, kSeed + address);
}

class VbusEndToEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "vbus_e2e_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        s_folder = new testsupport::TempFolder;
        const std::string link = s_folder->file("bus");
        s_bus = new VbusProcess(CCTALK_VBUS, {"--no-pace", "--quiet", "--link", link, "--seed",
                                              std::to_string(kSeed), "--coin-ms", "20", "--credit-ms", "1",
                                              "--bill-ms", "1", "--keys", "9,137", "--key-ms", "1"});
        ASSERT_TRUE(s_bus->started()) << s_bus->error();
        setenv("CCTALK_COM1", s_bus->link().c_str(), 1);
        s_sio = new serial::Sio(serial::RealLineFactory());
        ASSERT_EQ(s_sio->SioReset(0, 1024, 1024), 0);
        ASSERT_EQ(s_sio->SioBaud(0, 5), 0);
        ASSERT_EQ(s_sio->SioParms(0, 0, 0, 8), 0);
    }
    static void TearDownTestSuite() {
        delete s_sio;
        s_sio = nullptr;
        if (s_bus) {
            EXPECT_EQ(s_bus->stop(), 0);  // a clean end on SIGTERM
        }
        delete s_bus;
        s_bus = nullptr;
        delete s_folder;
        s_folder = nullptr;
        unsetenv("CCTALK_COM1");
    }
    void SetUp() override {
        if (!s_sio) GTEST_SKIP() << "no bus";
    }

    static inline testsupport::TempFolder* s_folder = nullptr;
    static inline VbusProcess* s_bus = nullptr;
    static inline serial::Sio* s_sio = nullptr;
    std::uint8_t m_comPort = 0;
    Link m_link{*s_sio, m_comPort};
};

TEST_F(VbusEndToEndTest, AddressPollAndClash) {
    AnswerBuffer answer{};
    CmdAdressPoll(m_link, answer);
    const std::uint8_t expected[] = {2, 3, 5, 6, 7, 10, 40, 71, 100, 0};
    for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(answer[i], expected[i]) << i;

    CmdAdressClash(m_link, 40, answer);
    EXPECT_EQ(answer[0], 40);
    EXPECT_EQ(answer[1], 0);
}

TEST_F(VbusEndToEndTest, AddressesMoveAndComeBack) {
    EXPECT_EQ(CmdSimplePoll(m_link, 5), lsAck);
    EXPECT_TRUE(CmdAddressChange(m_link, 5, 9));
    EXPECT_EQ(CmdSimplePoll(m_link, 9), lsAck);
    EXPECT_EQ(CmdSimplePoll(m_link, 5), lsTimeout | lsBadAddress);
    EXPECT_TRUE(CmdAddressChange(m_link, 9, 5));
    EXPECT_EQ(CmdSimplePoll(m_link, 5), lsAck);

    // The same model with the same seed and place on the bus shows where the random address lands.
    auto twin = Twin("button", 7);
    const auto& defaults = DefaultDevices();
    const auto place =
        std::find(defaults.begin(), defaults.end(), std::pair<std::string, std::uint8_t>{"button", 7});
    twin->seedAddressRandom(kSeed, static_cast<std::size_t>(place - defaults.begin()));
    twin->reply(BuildFrame(7, 1, 250), 0);
    const std::uint8_t landed = twin->address();
    EXPECT_TRUE(CmdAddressRandom(m_link, 7));
    EXPECT_EQ(CmdSimplePoll(m_link, landed), lsAck) << int(landed);
    EXPECT_TRUE(CmdAddressChange(m_link, landed, 7));
    EXPECT_EQ(CmdSimplePoll(m_link, 7), lsAck);
}

TEST_F(VbusEndToEndTest, IdentificationAndCoreHeaders) {
    auto coin = Twin("coin", 10);
    const Identity& id = coin->identity();
    std::string text;
    CmdRequestManufacturerId(m_link, 10, text);
    EXPECT_EQ(text, id.manufacturer);
    CmdRequestEquipmentCategoryId(m_link, 10, text);
    EXPECT_EQ(text, id.category);
    CmdRequestProductCode(m_link, 10, text);
    EXPECT_EQ(text, id.product);
    CmdRequestSoftwareRevision(m_link, 10, text);
    EXPECT_EQ(text, id.softwareRevision);
    CmdBuildCode(m_link, 10, text);
    EXPECT_EQ(text, id.buildCode);
    EXPECT_EQ(CmdRequestDatabaseVersion(m_link, 10), id.databaseVersion);
    EXPECT_EQ(CmdRequestSerialNumber(m_link, 10), id.serial);
    EXPECT_EQ(CmdAddressMode(m_link, 10), id.addressMode);
    EXPECT_EQ(CmdKomunikacijaVer(m_link, 10), (1u << 16) + (4u << 8) + 2u);

    TestBuffer test{};
    EXPECT_EQ(CmdTest(m_link, 2, 0x1234, 7, test), lsAck);
    EXPECT_EQ(test[0], 3);
    EXPECT_EQ(test[1], 0x12);
    EXPECT_EQ(test[2], 0x34);
    EXPECT_EQ(test[3], 7);

    std::uint8_t units = 0, value = 0;
    EXPECT_EQ(CmdRequestPollingPriority(m_link, 10, units, value), lsAck);
    EXPECT_EQ(units, 2);
    EXPECT_EQ(value, 20);
    EXPECT_TRUE(CmdReset(m_link, 5));
    CmdRequestManufacturerId(m_link, 99, text);
    EXPECT_EQ(text, "Error");
}

TEST_F(VbusEndToEndTest, CoinAcceptorAndBillValidator) {
    std::uint8_t status = 9, m1 = 0, m2 = 0, master = 9, sorter = 0;
    EXPECT_EQ(CmdRequestStatus(m_link, 10, status), lsAck);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(CmdTestSolenoids(m_link, 10, 1), lsAck);
    const TReplyData opto = CmdReadOptoStates(m_link, 10);
    EXPECT_EQ(opto[0], 1);

    EXPECT_EQ(CmdModifyInhibitStatus(m_link, 10, 0x10, 0x02), lsAck);
    EXPECT_EQ(CmdRequestInhibitStatus(m_link, 10, m1, m2), lsAck);
    EXPECT_EQ(m1, 0x10);
    EXPECT_EQ(m2, 0x02);
    EXPECT_EQ(CmdModifyMasterInhibitStatus(m_link, 10, 0), lsAck);
    EXPECT_EQ(CmdRequestMasterInhibitStatus(m_link, 10, master), lsAck);
    EXPECT_EQ(master, 0);
    EXPECT_EQ(CmdModifyMasterInhibitStatus(m_link, 10, 1), lsAck);
    EXPECT_EQ(CmdRequestMasterInhibitStatus(m_link, 10, master), lsAck);
    EXPECT_EQ(master, 1);
    EXPECT_EQ(CmdModifySorterOverrideStatus(m_link, 10, 5), lsAck);
    EXPECT_EQ(CmdRequestSorterOverrideStatus(m_link, 10, sorter), lsAck);
    EXPECT_EQ(sorter, 5);
    EXPECT_TRUE(CmdPinCode(m_link, 10, 0));
    EXPECT_TRUE(CmdPinCode(m_link, 10, 1234));  // a wrong PIN is acknowledged as well, only later
    std::string coinText;
    EXPECT_EQ(CmdRequestCoinId(m_link, 10, 6, coinText), lsAck);
    EXPECT_EQ(coinText, "EU200A");

    // A credit every millisecond, now only on channel 5: poll as a machine does until one comes.
    EventBuffer events{};
    const std::uint8_t counter = CmdReadBufferedCredit(m_link, 10, events, 'C') == lsAck ? events[0] : 0;
    for (int i = 0; i < 100000 && events[0] == counter; ++i)
        ASSERT_EQ(CmdReadBufferedCredit(m_link, 10, events, 'C'), lsAck);
    EXPECT_NE(events[0], counter);
    EXPECT_EQ(events[1], 5);
    EXPECT_EQ(events[2], 0);
    EXPECT_EQ(CmdModifyInhibitStatus(m_link, 10, 0xFF, 0xFF), lsAck);
    events[0] = 0;
    for (int i = 0; i < 100000 && events[0] == 0; ++i)
        ASSERT_EQ(CmdReadBufferedCredit(m_link, 40, events, 'B'), lsAck);
    EXPECT_NE(events[0], 0);
    EXPECT_GE(events[1], 1);
    EXPECT_LE(events[1], 4);
}

TEST_F(VbusEndToEndTest, HopperDispensesAndCounts) {
    const std::uint32_t before = CmdDispenseCount(m_link, 3);
    EXPECT_EQ(CmdPayoutStatus(m_link, 3), 0x30);
    EXPECT_EQ(CmdHopperEnable(m_link, 3), lsAck);
    EXPECT_EQ(CmdHopperCount(m_link, 3, 3), lsAck);
    std::uint8_t events = 0, remaining = 1, paid = 0, unpaid = 0;
    // Ask until the hopper reports the payout done, as a machine would; a bound keeps a broken
    // hopper from hanging the test.
    for (int i = 0; i < 100000 && remaining > 0; ++i)
        ASSERT_TRUE(CmdHopperStatus(m_link, 3, events, remaining, paid, unpaid));
    EXPECT_EQ(remaining, 0);
    EXPECT_EQ(paid, 3);
    EXPECT_EQ(unpaid, 0);
    EXPECT_EQ(CmdDispenseCount(m_link, 3), before + 3);

    EXPECT_EQ(CmdHopperCount(m_link, 3, 200), lsAck);
    const std::uint8_t left = CmdStopHopper(m_link, 3);
    EXPECT_GT(left, 0);
    ASSERT_TRUE(CmdHopperStatus(m_link, 3, events, remaining, paid, unpaid));
    EXPECT_EQ(remaining, 0);
    EXPECT_EQ(unpaid, left);
    EXPECT_EQ(paid + unpaid, 200);
}

TEST_F(VbusEndToEndTest, MemoryBlocksRoundTrip) {
    std::uint8_t rb = 0, rn = 0, wb = 0, wn = 0;
    EXPECT_EQ(CmdDataStorageAvailability(m_link, 2, rb, rn, wb, wn), 2);
    EXPECT_EQ(rb * rn, 8192);
    EXPECT_EQ(wb * wn, 8192);

    // The largest block a length byte can describe, at an address whose bytes differ.
    std::array<std::uint8_t, 253> out{}, in{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 7 + 3);
    EXPECT_EQ(CmdWriteDataBlock(m_link, 2, 0x0123, 253, out), lsAck);
    EXPECT_EQ(CmdReadDataBlock(m_link, 2, 0x0123, 253, in), lsAck);
    EXPECT_EQ(in, out);
    std::array<std::uint8_t, 2> edge{};
    EXPECT_EQ(CmdReadDataBlock(m_link, 2, 0x0122, 2, edge), lsAck);
    EXPECT_EQ(edge[0], 0);
    EXPECT_EQ(edge[1], 3);
    EXPECT_EQ(CmdReadDataBlock(m_link, 2, 8191, 2, edge), lsNack);
}

TEST_F(VbusEndToEndTest, PanelDevices) {
    const LampData lamps{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(CmdLatchOutputLines(m_link, 5, lamps), lsAck);
    EXPECT_EQ(CmdTestOutputLines(m_link, 5, 0xFF), lsAck);
    const TReplyData inputs = CmdReadInputLines(m_link, 5);
    EXPECT_EQ(inputs[0], 2);

    Counters before{}, after{};
    EXPECT_EQ(CmdReadElMehCounter(m_link, 6, before), lsAck);
    EXPECT_EQ(CmdElMehCounter(m_link, 6, CounterSteps{5, 10, 255, 0, 0, 0, 0, 0}), lsAck);
    EXPECT_EQ(CmdReadElMehCounter(m_link, 6, after), lsAck);
    EXPECT_EQ(after[0], before[0] + 5);
    EXPECT_EQ(after[1], before[1] + 10);
    EXPECT_EQ(after[2], before[2] + 255);
    EXPECT_EQ(after[3], before[3]);

    ButtonId id{};
    EXPECT_EQ(Cmd1WireDallasButton(m_link, 7, id), lsAck);
    auto twin = Twin("button", 7);
    EXPECT_EQ(id, static_cast<SimulatedButtonReader&>(*twin).keyId());

    // A key event every millisecond; read as a machine does until some have come.
    TReplyData keys = CmdKeypadControl(m_link, 71);
    for (int i = 0; i < 100000 && keys[0] == 0; ++i) keys = CmdKeypadControl(m_link, 71);
    ASSERT_GT(keys[0], 0);
    for (int i = 1; i <= std::min<int>(keys[0], 128); ++i) EXPECT_TRUE(keys[i] == 9 || keys[i] == 137) << i;
}

}  // namespace
}  // namespace vbus
