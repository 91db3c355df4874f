// Page "Simulator": the activity bar and "ACTIV", which runs the monitor's timer silently.
#include <QMoveEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "widgets/Pages.h"
#include "widgets/Shape.h"
#include "monitor/BusMonitor.h"
#include "slave/SimulatorPanel.h"
#include "tests/slave/SlavePageFixture.h"

namespace {

// The left edges a widget is moved to.
class MoveRecorder : public QObject {
public:
    std::vector<int> lefts;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Showing a page also delivers a move its hidden children had pending; that is no step.
        if (event->type() == QEvent::Move) {
            const auto* move = static_cast<QMoveEvent*>(event);
            if (move->pos() != move->oldPos()) lefts.push_back(move->pos().x());
        }
        return false;
    }
};

class SimulatorTab : public SlavePage {
protected:
    SimulatorPage& page() { return form.simulatorPage(); }
    Shape* bar() { return page().Shape47; }
    QPushButton* activ() { return page().SpeedButton1; }
    QTimer* monitorTimer() { return form.timers().spijunski_timer; }
    QString memo() { return form.spiunPage().Memo1->toPlainText(); }
    // Presses "ACTIV" and runs `inside` in its loop; the loop ends when `inside` releases it.
    void runActiv(const std::function<void(int)>& inside) {
        RunLoop([this] { activ()->click(); }, inside, [this] { activ()->click(); });
    }
};

TEST_F(SimulatorTab, ActivityStepMovesFortyAndWrapsBeyond850) {
    bar()->move(-50, 0);
    std::vector<int> lefts;
    while (!form.simulatorPanel().ActivityStep()) {
        lefts.push_back(bar()->x());
        ASSERT_LT(lefts.size(), 100u);
    }
    std::vector<int> expected;
    for (int left = -10; left <= 830; left += 40) expected.push_back(left);
    EXPECT_EQ(lefts, expected);  // 22 positions
    EXPECT_EQ(bar()->x(), 0);
    EXPECT_EQ(bar()->y(), 0);
}

TEST_F(SimulatorTab, ShowingThePageSweepsTheBarEachTime) {
    form.show();
    MoveRecorder recorder;
    bar()->installEventFilter(&recorder);
    std::vector<int> sweep{-50};
    for (int left = -10; left <= 830; left += 40) sweep.push_back(left);
    sweep.push_back(0);
    for (int round = 0; round < 2; ++round) {
        recorder.lefts.clear();
        form.pages()->setCurrentIndex(3);
        EXPECT_EQ(recorder.lefts, sweep) << "round " << round;
        EXPECT_EQ(bar()->x(), 0);
        form.pages()->setCurrentIndex(0);
    }
}

TEST_F(SimulatorTab, ActivStartsTheMonitorWhichGoesOnAfterTheRelease) {
    int leftInside = 0;
    bool timerStarted = false;
    runActiv([&](int call) {
        if (call == 0) {
            timerStarted = monitorTimer()->isActive();
            line->deliver({2, 0, 1, 254, 255});
            form.monitor().spijunski_timerTimer();
        }
        if (call == 2) {
            leftInside = bar()->x();
            activ()->click();  // the release, handled inside the loop
        }
    });
    EXPECT_TRUE(timerStarted);
    EXPECT_EQ(calls, 3);
    EXPECT_NE(leftInside, -16);  // the bar ran
    EXPECT_EQ(bar()->x(), -50);
    EXPECT_EQ(memo(), "Memo1\n");  // the frame went by unshown
    EXPECT_EQ(form.state().FrameState, 0);

    // The monitor's timer keeps running, now writing frames, with its indicator still white.
    EXPECT_TRUE(monitorTimer()->isActive());
    line->deliver({1, 0, 2, 0, 253});
    form.monitor().spijunski_timerTimer();
    EXPECT_EQ(memo(), "Memo1\n 1 0 2 0 253     Slave   > OK\n>>");
    EXPECT_EQ(Shape::colourName(form.spiunPage().Shape46->brush()), "white");
}

TEST_F(SimulatorTab, ActivAfterAStopRunsOneMonitorTick) {
    form.spiunPage().Button3->click();  // StopRequested 0 -> 1
    line->deliver({2, 0, 1, 254, 255});
    bool wasActive = false;
    runActiv([&](int) {
        wasActive = wasActive || monitorTimer()->isActive();
        // The real timer ticks within the loop; once it has stopped itself, release.
        if (wasActive && !monitorTimer()->isActive() && activ()->isChecked()) activ()->click();
    });
    EXPECT_TRUE(wasActive);
    EXPECT_FALSE(monitorTimer()->isActive());
    EXPECT_EQ(line->pendingRx(), 0u);  // that one tick read the frame
    EXPECT_EQ(form.state().FrameState, 0);
    EXPECT_EQ(memo(), "Memo1\n");
}

TEST_F(SimulatorTab, ClosingTheWindowEndsTheActivLoop) {
    runActiv([&](int call) {
        if (call == 0) form.close();
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(activ()->isChecked());
    EXPECT_EQ(bar()->x(), -50);
}

}  // namespace
