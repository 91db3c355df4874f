#include <QLocale>
#include <QPlainTextEdit>
#include <optional>

#include "tests/console/ConsolePageFixture.h"

namespace {

struct ReplyCase {
    const char* entry;
    std::optional<Bytes> data;  // the reply's data; none: the device is silent
    QString expected;           // Iz_Podatci afterwards; it holds "before" when the command starts
    std::uint8_t replyHeader = 0;
    const char* input = "";
};

QString Point() {
    return QLocale::system().decimalPoint();
}

}  // namespace

TEST_F(ConsolePage, RepliesArePresented) {
    const QString before = QStringLiteral("before");
    const Bytes many(200, 1);
    const ReplyCase cases[] = {
        {"249 Request Polling priority", Bytes{1, 200},
         QStringLiteral("0") + Point() + QStringLiteral("2 seconds")},
        {"249 Request Polling priority", Bytes{4, 3}, QStringLiteral("3 minutes")},
        {"249 Request Polling priority", Bytes{12, 7}, QStringLiteral("7")},
        {"249 Request Polling priority", std::nullopt, QStringLiteral("Request Polling    error")},
        {"248 Request Status", Bytes{1}, QStringLiteral(" coin return mechanism activated")},
        {"248 Request Status", Bytes{3}, before},
        {"248 Request Status", Bytes{0}, before, 5},
        {"246 Request Manufacturer ID", Bytes{'T', 'e', 0xE8}, QStringLiteral("Te") + QChar(0xE8)},
        {"246 Request Manufacturer ID", std::nullopt, QStringLiteral("Error")},
        {"245 Request Equipment Category ID", Bytes{}, QString(), 5},
        {"244 Request Product Code", Bytes{'P', '1'}, QStringLiteral("P1")},
        {"241 Request Software Revision", Bytes{'1', '.', '2'}, QStringLiteral("1.2")},
        {"192 Build Code", Bytes{'B'}, QStringLiteral("B")},
        {"243 Request Database Version", Bytes{42}, QStringLiteral("42")},
        {"242 Request Serial Number", Bytes{1, 2, 3}, QStringLiteral("197121")},
        {"237 Read Input Lines", Bytes{5, 7}, QStringLiteral(" 5 7")},
        {"236 Read Opto States", many, QString(" 1").repeated(128)},
        {"191 Keypad Control", std::nullopt, QStringLiteral(" 0")},
        {"229 COIN ACCEPTOR Read Buffered Credit or Error Code", Bytes{5, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         QStringLiteral("IN5 3 0,0 0,0 0,0 0,0 0")},
        {"159 Bill Acceptor Read Buffered Credit or Error Code", std::nullopt, before},
        {"227 Request Master Inhibit Status", Bytes{1}, QStringLiteral(" master ENABLE")},
        {"227 Request Master Inhibit Status", Bytes{0}, QStringLiteral(" master INHIBIT")},
        {"227 Request Master Inhibit Status", std::nullopt, before},
        {"217 Payout Status", Bytes{0x31},
         QStringLiteral("L lev sen stat= Veci sup  H lev sen stat= veci sup")},
        {"184 Request Coin ID", Bytes{'E', 'U', '1'}, QStringLiteral("3  EU1"), 0, "3"},
        {"184 Request Coin ID", std::nullopt, before, 0, "3"},
        {"172 Stop Hopper", Bytes{4}, QStringLiteral("Neisplaceno =4")},
        {"169 Address Mode", Bytes{0x34, 0x12, 0x01}, QStringLiteral("4660")},
        {"168 Dispense Count", Bytes{0x10, 0x27, 0x00}, QStringLiteral("10000")},
        {"166 Hopper Status", Bytes{12, 0, 5, 0},
         QStringLiteral("Dogadjaja=12  preostalo za isplatu0 isplaceno5 neisplaceno 0")},
        {"166 Hopper Status", std::nullopt, QStringLiteral("greska")},
        {"031 Read El.Meh.Counter", Bytes{1, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1},
         QStringLiteral("1 2 256 16777216")},
        {"031 Read El.Meh.Counter", std::nullopt, QStringLiteral("read == NotOK ==")},
        {"004 Komunikacija Ver", Bytes{1, 4, 2}, QStringLiteral("verzija:1,4.2")},
        {"004 Komunikacija Ver", std::nullopt, QStringLiteral("verzija:0,0.0")},
        {"251 AddressChange", Bytes{}, QStringLiteral("AddressChange == OK = "), 0, "5"},
        {"251 AddressChange", Bytes{}, QStringLiteral("AddressChange == NotOK == "), 5, "5"},
        {"250 AddressRandom", Bytes{}, QStringLiteral("AddressRandom == OK =="), 5},
        {"228 Modify Master Inhibit Status", Bytes{}, QStringLiteral("Inhibit == NotOK =="), 6, "1"},
        {"167 Hopper Count", Bytes{}, QStringLiteral("HopperCount == OK =="), 0, "3"},
        {"164 Hopper Enable", std::nullopt, QStringLiteral("HopperEnable == NotOK ==")},
        {"238 Test Output Lines", Bytes{}, QStringLiteral(" TestOutputLines NOK"), 5, "1"},
        {"001 Reset", Bytes{}, QStringLiteral("deviceReset == OK ==")},
    };
    for (const ReplyCase& c : cases) {
        if (c.data) {
            AnswerWith(*c.data, c.replyHeader);
        } else {
            answer = nullptr;
        }
        page().Iz_Podatci->setText(before);
        page().Ul_Podatci->setText(QString::fromLatin1(c.input));
        const std::size_t sent = requests.size();
        Run(QString::fromLatin1(c.entry));
        EXPECT_EQ(requests.size(), sent + 1) << c.entry;
        EXPECT_EQ(result(), c.expected) << c.entry;
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ConsolePage, AddressPollListsTheAnsweringDevices) {
    answer = [](const Bytes&) { return Bytes{3, 7}; };
    page().adresa->setText(QStringLiteral("9"));
    Run(QStringLiteral("253 AdressPoll"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0][0], 0);  // always to address 0
    EXPECT_EQ(result(), QStringLiteral(", 3, 7"));
    answer = nullptr;
    Run(QStringLiteral("252 AdressClash"));
    EXPECT_EQ(requests.back()[0], 9);
    EXPECT_EQ(result(), QStringLiteral(", 0"));
}

TEST_F(ConsolePage, ButtonLineAddsALineToTheMonitorWhateverTheStatus) {
    AnswerWith({0x01, 0xA2, 0, 0, 0x0C, 0x3D, 0x5E, 0x8F});
    Run(QStringLiteral("020 1 Wire Dallas Button"));
    EXPECT_EQ(result(), QStringLiteral("//  ACK-->01 A2 00 00 0C 3D 5E 8F "));
    answer = nullptr;
    Run(QStringLiteral("020 1 Wire Dallas Button"));
    EXPECT_EQ(result(), QStringLiteral("//  Time Out//  NevaljaAdresa-->"));
    EXPECT_EQ(page().prijem->toPlainText(), QStringLiteral("prijem\n--\n--"));
}
