// The page's controls: "simlacija" with its timer, the failure of a bad address or pause text,
// and Button2's repeated simple poll sharing StopRequested.
#include "widgets/IntConversion.h"
#include "tests/simulation/ProvjeraPageFixture.h"

namespace {

TEST_F(ProvjeraPageTest, SimlacijaRunsCyclesOnItsTimerUntilPressedAgain) {
    EXPECT_FALSE(timers().Simulacioni->isActive());
    p().kk->click();
    EXPECT_EQ(state().SimulationOn, 1);
    EXPECT_TRUE(timers().Simulacioni->isActive());
    EXPECT_EQ(p().Taster[1]->pen(), QColor(Qt::red));

    // A second cycle only comes if the first switched the timer on again.
    ASSERT_TRUE(WaitFor([this] { return CountOf("3:166") >= 2; }));
    EXPECT_TRUE(timers().Simulacioni->isActive());

    p().kk->click();
    EXPECT_EQ(state().SimulationOn, 0);
    EXPECT_FALSE(timers().Simulacioni->isActive());
    EXPECT_EQ(p().Taster[1]->pen(), QColor(Qt::black));
    // A tick already due runs its cycle but does not start another.
    simulation().SimulacioniTimer();
    EXPECT_FALSE(timers().Simulacioni->isActive());
    EXPECT_TRUE(errors.isEmpty());
}

struct BadText {
    const char* edit;
    const char* text;
    QStringList traffic;  // sent before the failure
};

void PrintTo(const BadText& c, std::ostream* os) {
    *os << c.edit << " \"" << c.text << '"';
}

class SimulationBadText : public ProvjeraPageTest, public ::testing::WithParamInterface<BadText> {
protected:
    QLineEdit* Edit(const QString& name) { return p().page->findChild<QLineEdit*>(name); }
};

TEST_P(SimulationBadText, EndsTheCycleAndLeavesTheTimerOffWhileSimulationStaysOn) {
    const BadText& c = GetParam();
    QLineEdit* edit = Edit(QLatin1String(c.edit));
    ASSERT_NE(edit, nullptr);
    edit->setText(QLatin1String(c.text));
    keyReplies = {Keys({9})};
    p().kk->click();
    simulation().SimulacioniTimer();

    EXPECT_EQ(Traffic(), c.traffic);
    EXPECT_EQ(errors, QStringList{InvalidIntegerText(QLatin1String(c.text))});
    EXPECT_FALSE(timers().Simulacioni->isActive());
    EXPECT_EQ(state().SimulationOn, 1);
    for (Shape* led : Leds()) EXPECT_EQ(led->brush(), QColor(Qt::white)) << led->objectName().toStdString();

    // Two presses start it again.
    p().kk->click();
    p().kk->click();
    EXPECT_TRUE(timers().Simulacioni->isActive());
}

INSTANTIATE_TEST_SUITE_P(Texts, SimulationBadText,
                         ::testing::Values(BadText{"AdrHopper", "abc", {}},
                                           BadText{"AdrTaster", "7 1", {"3:166"}},
                                           BadText{"AdrSijalica", "0x5", {"3:166", "71:191"}},
                                           BadText{"ArdMemorija", "", {"3:166", "71:191", "5:233"}},
                                           BadText{"Pauza", "1.5", {"3:166", "71:191", "5:233"}}),
                         [](const ::testing::TestParamInfo<BadText>& info) {
                             return std::string(info.param.edit);
                         });

TEST_F(ProvjeraPageTest, TickDuringAReportInsideTheCycleStartsNoSecondCycle) {
    // The console rejects its write range; its report box would let a tick of the running timer in.
    page().MemUpisOd->setText(QStringLiteral("x"));
    form->errorReport().setRecorder([this](const QString& message) {
        errors << message;
        simulation().SimulacioniTimer();
    });
    keyReplies = {Keys({9, 137})};
    p().kk->click();
    simulation().SimulacioniTimer();

    EXPECT_EQ(Traffic(), (QStringList{"3:166", "71:191", "5:233", "5:233"}));
    EXPECT_EQ(errors.size(), 1);
    // The console's own failure does not end the cycle; the cycle switches the timer on again.
    EXPECT_TRUE(timers().Simulacioni->isActive());
}

TEST_F(ProvjeraPageTest, Button2StartsAndStopsTheRepeatedPollThroughStopRequested) {
    // StopRequested starts at 0, so the first press only sets it.
    p().Button2->click();
    EXPECT_EQ(state().StopRequested, 1);
    EXPECT_FALSE(timers().Timer1->isActive());

    p().Button2->click();
    EXPECT_EQ(state().StopRequested, 0);
    ASSERT_TRUE(timers().Timer1->isActive());
    ASSERT_TRUE(WaitFor([this] { return sent.size() >= 3; }));
    EXPECT_TRUE(timers().Timer1->isActive());
    for (const QString& frame : Traffic()) EXPECT_EQ(frame, QStringLiteral("2:254"));
    EXPECT_EQ(result(), QStringLiteral("SimplePoll == OK == "));

    // A stop pressed while the timer waits: its next tick is the last poll.
    p().Button2->click();
    EXPECT_EQ(state().StopRequested, 1);
    sent.clear();
    simulation().Timer1Timer();
    EXPECT_EQ(Traffic(), QStringList{"2:254"});
    EXPECT_FALSE(timers().Timer1->isActive());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ProvjeraPageTest, RepeatedPollOnAnAddressTheConsoleCannotReadReportsOnceAndStops) {
    // The cycle copies address texts into the console, a bad one included.
    p().AdrHopper->setText(QStringLiteral("h3"));
    simulation().SimulacioniTimer();
    ASSERT_EQ(page().adresa->text(), QStringLiteral("h3"));
    errors.clear();

    p().Button2->click();
    p().Button2->click();
    simulation().Timer1Timer();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(errors, QStringList{InvalidIntegerText(QStringLiteral("h3"))});
    EXPECT_FALSE(timers().Timer1->isActive());
}

}  // namespace
