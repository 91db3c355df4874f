// One cycle of the machine simulation on the fake line: what is sent, in what order, with which
// LED lit, and what the key events do to the key indicators and the lamp byte.
#include "simulation/SimulationRandom.h"
#include "tests/simulation/ProvjeraPageFixture.h"

namespace {

const QStringList kHopperAndKeys{"3:166", "71:191"};

TEST_F(ProvjeraPageTest, KeyPanelWithoutEventsLeavesLampsAndMemoryAlone) {
    state().LampBytes[5] = 0x24;
    struct Case {
        const char* what;
        Bytes keyReply;
    };
    for (const Case& c :
         {Case{"no events", Keys({})}, Case{"silent panel", Bytes{}}, Case{"bad checksum", [] {
                                                                               Bytes reply = Keys({9, 137});
                                                                               reply.back() ^= 1;
                                                                               return reply;
                                                                           }()}}) {
        SCOPED_TRACE(c.what);
        sent.clear();
        keyReplies = {c.keyReply};
        simulation().SimulacioniTimer();
        EXPECT_EQ(Traffic(), kHopperAndKeys);
        // The key panel's address is read, not copied into the console.
        EXPECT_EQ(page().adresa->text(), QStringLiteral("3"));
        EXPECT_EQ(state().LampBytes[5], 0x24);
        EXPECT_FALSE(paints.of(p().Taster[1]).contains(QStringLiteral("red")));
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ProvjeraPageTest, PressThenReleaseLightsAndClearsKeyOneAndBooksThePressOnce) {
    state().LampBytes[5] = 0x80;
    keyReplies = {Keys({9, 137})};
    simulation().SimulacioniTimer();

    ASSERT_EQ(Traffic(), (QStringList{"3:166", "71:191", "5:233", "2:214", "5:233"}));
    // Each device is addressed through the console with its own LED, and only its LED, lit.
    const QStringList adresa{"3", "3", "5", "2", "5"};
    const QStringList led{"Hoper_Led", "Taster_led", "Sijalica_led", "Memorija_led", "Sijalica_led"};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].adresa, adresa[static_cast<int>(i)]);
        EXPECT_EQ(sent[i].litLeds, QStringList{led[static_cast<int>(i)]});
    }
    // The fifth lamp byte goes out with key 1's bit set, then cleared; the other bits stay.
    EXPECT_EQ(DataOf(sent[2].frame)[4], 0x81);
    EXPECT_EQ(DataOf(sent[4].frame)[4], 0x80);
    EXPECT_EQ(state().LampBytes[5], 0x80);
    EXPECT_EQ(paints.of(p().Taster[1]), (QStringList{"red", "white"}));
    // The other keys are painted only by the window's repaint after the memory write, still white.
    for (int n = 2; n <= 8; ++n)
        EXPECT_FALSE(paints.of(p().Taster[static_cast<std::size_t>(n)]).contains(QStringLiteral("red"))) << n;
    for (Shape* led : Leds()) EXPECT_EQ(led->brush(), QColor(Qt::white)) << led->objectName().toStdString();
    // The last command's result stands on page "CCTalk" as for a manual one.
    EXPECT_EQ(result(), QStringLiteral("Sjialice == OK =="));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ProvjeraPageTest, EachEventSendsTheLampsAndOnlyPressesWriteMemory) {
    Bytes many(128, 20);
    many.push_back(9);  // the 129th and 130th events lie beyond the 128 the reply holds
    many.push_back(9);
    struct Case {
        const char* what;
        Bytes codes;
        int lampCommands, memoryCommands;
        std::uint8_t lampByte;
        unsigned keysLit;  // bit n - 1: indicator Tastern was painted red
    };
    const Case cases[] = {
        {"unknown code 20", {20}, 1, 0, 0x00, 0x00},
        {"code 1 is booked though no key shows it", {1}, 1, 1, 0x00, 0x00},
        {"key 8 pressed twice, released once", {16, 16, 144}, 3, 2, 0x00, 0x80},
        {"keys 2 and 3 held", {10, 11}, 2, 2, 0x06, 0x06},
        {"130 events", many, 128, 0, 0x00, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sent.clear();
        paints.clear();
        state().LampBytes[5] = 0;
        keyReplies = {Keys(c.codes)};
        simulation().SimulacioniTimer();
        EXPECT_EQ(CountOf("5:233"), c.lampCommands);
        EXPECT_EQ(CountOf("2:214"), c.memoryCommands);
        EXPECT_EQ(static_cast<int>(sent.size()), 2 + c.lampCommands + c.memoryCommands);
        EXPECT_EQ(state().LampBytes[5], c.lampByte);
        unsigned keysLit = 0;
        for (int n = 1; n <= 8; ++n)
            if (paints.of(p().Taster[static_cast<std::size_t>(n)]).contains(QStringLiteral("red")))
                keysLit |= 1u << (n - 1);
        EXPECT_EQ(keysLit, c.keysLit);
        for (int n = 1; n <= 8; ++n) p().Taster[static_cast<std::size_t>(n)]->setBrush(Qt::white);
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ProvjeraPageTest, AllDevicesAbsentFlashTheLedsAndSendNothing) {
    for (QLineEdit* edit : {p().AdrHopper, p().AdrTaster, p().AdrSijalica, p().ArdMemorija})
        edit->setText(QStringLiteral("0"));
    std::vector<int> lampBytesSent;
    paints.onPaint = [&](Shape* shape) {
        if (shape == p().Sijalica_led && shape->brush() == QColor(Qt::red))
            lampBytesSent.push_back(state().LampBytes[5]);
    };
    simulation().SimulacioniTimer();

    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(page().adresa->text(), QStringLiteral("0"));
    const QStringList flash{"red", "white"};
    EXPECT_EQ(paints.of(p().Hoper_Led), flash);
    EXPECT_EQ(paints.of(p().Taster_led), flash);
    EXPECT_EQ(paints.of(p().Sijalica_led), flash + flash);
    EXPECT_EQ(paints.of(p().Memorija_led), flash);

    // The made-up press and release, then one lamp value per event, all from the fixed sequence.
    simulation::SimulationRandom random;
    const int pressedKey = random.draw(9, 16) - 8;
    const int releasedKey = random.draw(137, 144) - 136;
    const std::vector<int> lampValues{random.draw(1, 254), random.draw(1, 254)};
    EXPECT_EQ(lampBytesSent, lampValues);
    EXPECT_EQ(state().LampBytes[5], lampValues[1]);
    EXPECT_EQ(paints.of(p().Taster[static_cast<std::size_t>(pressedKey)]).value(0), QStringLiteral("red"));
    EXPECT_EQ(paints.of(p().Taster[static_cast<std::size_t>(releasedKey)]).last(), QStringLiteral("white"));
    EXPECT_TRUE(errors.isEmpty());
}

}  // namespace
