// Page "CCTalk Spiun" on the window with a fake line: the buttons, the run indicator, the memo.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPalette>
#include <QTextBlock>
#include <unistd.h>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <vector>

#include "app/Form1.h"
#include "widgets/Shape.h"
#include "monitor/BusMonitor.h"
#include "monitor/MemoLog.h"
#include "monitor/MemoSaver.h"
#include "serial/FakeLine.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
const Bytes kMasterPoll{2, 0, 1, 254, 255};
const Bytes kSlaveAck{1, 0, 2, 0, 253};

class MonitorPage : public ::testing::Test {
protected:
    MonitorPage() : form(serial::FakeLineFactory(), [](const QString&) {}) {
        form.OpenPort(0, 5);
        line = static_cast<serial::FakeLine*>(form.sio().line(0));
    }

    SpiunPage& page() { return form.spiunPage(); }
    SharedState& state() { return form.state(); }
    QTimer* timer() { return form.timers().spijunski_timer; }
    QString memo() { return page().Memo1->toPlainText(); }
    QString indicator() { return Shape::colourName(page().Shape46->brush()); }
    QString font() { return Shape::colourName(page().Memo1->palette().color(QPalette::Text)); }
    void tick() { form.monitor().spijunski_timerTimer(); }
    // Two presses from program start: the first only sets StopRequested.
    void start() {
        page().Button3->click();
        page().Button3->click();
        ASSERT_TRUE(timer()->isActive());
    }

    Form1 form;
    serial::FakeLine* line = nullptr;
};

TEST_F(MonitorPage, StartStopFollowsTheSharedFlag) {
    EXPECT_EQ(indicator(), "white");
    state().FrameState = 3;
    state().RxReadPos = 7;

    page().Button3->click();  // 0 -> 1: starts nothing
    EXPECT_EQ(state().StopRequested, 1);
    EXPECT_FALSE(timer()->isActive());
    EXPECT_EQ(indicator(), "white");
    EXPECT_EQ(state().FrameState, 3);

    line->deliver({9, 9});  // waiting before the start: never shown
    page().Button3->click();
    EXPECT_EQ(state().StopRequested, 0);
    EXPECT_TRUE(timer()->isActive());
    EXPECT_EQ(indicator(), "lime");
    EXPECT_EQ(state().FrameState, 0);
    EXPECT_EQ(state().RxReadPos, 1);
    EXPECT_EQ(state().RxReadEnd, 1);
    EXPECT_EQ(state().RxWritePos, 1);
    tick();
    EXPECT_EQ(memo(), "Memo1\n");

    // A stop takes effect at the next tick, which still shows what was waiting.
    line->deliver(kMasterPoll);
    page().Button3->click();
    EXPECT_TRUE(timer()->isActive());
    tick();
    EXPECT_FALSE(timer()->isActive());
    EXPECT_EQ(indicator(), "white");
    EXPECT_EQ(memo(), "Memo1\n 2 0 1 254 255     Master   > OK\n>>");

    // The repeated poll's button toggles the same flag: its press counts in the sequence.
    page().Button3->click();
    ASSERT_TRUE(timer()->isActive());
    form.provjeraPage().Button2->click();
    EXPECT_EQ(state().StopRequested, 1);
    tick();
    EXPECT_FALSE(timer()->isActive());
    EXPECT_EQ(indicator(), "white");
    page().Button3->click();
    EXPECT_TRUE(timer()->isActive());
    EXPECT_EQ(indicator(), "lime");
}

TEST_F(MonitorPage, FontIsRedWhileAFrameIsWritten) {
    start();
    line->deliver({2, 0, 1});
    tick();
    EXPECT_EQ(memo(), "Memo1\n 2 0 1");
    EXPECT_EQ(font(), "red");
    EXPECT_EQ(page().Memo1->accessibleDescription(), "font red");
    line->deliver({254, 255});
    tick();
    EXPECT_EQ(memo(), "Memo1\n 2 0 1 254 255     Master   > OK\n>>");
    EXPECT_EQ(font(), "black");
    EXPECT_EQ(page().Memo1->accessibleDescription(), "font black");
}

// The tick that brings the bytes already counts one empty read, so the sixth tick after it is the
// seventh; the time-out's own batch sets no colour and the memo keeps the frame's red.
TEST_F(MonitorPage, AFrameCutShortTimesOutOnTheSixthTickAfterItsLastByte) {
    start();
    line->deliver({2, 0, 1, 254});
    tick();
    for (int n = 0; n < 5; ++n) tick();
    EXPECT_EQ(memo(), "Memo1\n 2 0 1 254");
    EXPECT_EQ(state().FrameState, 5);
    tick();
    EXPECT_EQ(memo(), "Memo1\n 2 0 1 254\n???????\n-");
    EXPECT_EQ(state().FrameState, 0);
    EXPECT_EQ(font(), "red");
    EXPECT_EQ(page().Memo1->accessibleDescription(), "font red");
}

TEST_F(MonitorPage, ResetEmptiesTheMemoButKeepsTheFrame) {
    start();
    line->deliver({2, 0});
    tick();
    line->deliver({99});  // waiting at the reset: dropped with the queue
    page().Button5->click();
    EXPECT_EQ(memo(), "");
    line->deliver({1, 254, 255});
    tick();
    EXPECT_EQ(memo(), " 1 254 255     Master   > OK\n>>");
}

TEST_F(MonitorPage, ActivHidesFramesButNotTimeOuts) {
    start();
    form.simulatorPage().SpeedButton1->setChecked(true);  // down, without running its loop
    line->deliver({2, 0, 1});
    tick();
    EXPECT_EQ(memo(), "Memo1\n");
    EXPECT_EQ(state().FrameState, 3);
    for (int n = 0; n < 7; ++n) tick();
    EXPECT_EQ(memo(), "Memo1\n???????\n-\n");
    EXPECT_EQ(state().FrameState, 0);

    form.simulatorPage().SpeedButton1->setChecked(false);
    line->deliver(kSlaveAck);
    tick();
    EXPECT_EQ(memo(), "Memo1\n???????\n-\n 1 0 2 0 253     Slave   > OK\n>>");
}

TEST_F(MonitorPage, AFloodIsShownWholeOverSeveralTicks) {
    start();
    Bytes flood;
    for (int n = 0; n < 1000; ++n) flood.insert(flood.end(), kMasterPoll.begin(), kMasterPoll.end());
    line->deliver(flood);
    // A tick stops after its time budget, so a frame may be split between ticks; none is lost.
    for (int ticks = 0; ticks < 1000 && line->pendingRx() > 0; ++ticks) tick();
    EXPECT_EQ(memo().count(QStringLiteral("> 2 0 1 254 255     Master   > OK\n")), 999);
    EXPECT_TRUE(memo().startsWith(QStringLiteral("Memo1\n 2 0 1 254 255     Master   > OK\n>>")));
    EXPECT_TRUE(memo().endsWith(QStringLiteral("OK\n>>")));
}

TEST_F(MonitorPage, TheMemoKeepsTheMostRecentLinesUpToItsCap) {
    // Filled to the cap as if by a long run; new frames push the oldest lines out.
    QString text;
    for (int n = 0; n < MemoLog::kMaxLines - 1; ++n) text += QStringLiteral("old %1\n").arg(n);
    text += QStringLiteral(">>");
    page().Memo1->setPlainText(text);
    ASSERT_EQ(page().Memo1->blockCount(), MemoLog::kMaxLines);
    start();
    line->deliver(kMasterPoll);
    line->deliver(kSlaveAck);
    tick();
    EXPECT_EQ(page().Memo1->blockCount(), MemoLog::kMaxLines);
    EXPECT_EQ(page().Memo1->document()->firstBlock().text(), QStringLiteral("old 2"));
    const QTextBlock last = page().Memo1->document()->lastBlock();
    EXPECT_EQ(last.text(), QStringLiteral(">>"));
    EXPECT_EQ(last.previous().text(), QStringLiteral(">> 1 0 2 0 253     Slave   > OK"));
    EXPECT_EQ(last.previous().previous().text(), QStringLiteral(">> 2 0 1 254 255     Master   > OK"));
    EXPECT_EQ(last.previous().previous().previous().text(), QStringLiteral("old 99998"));
}

TEST_F(MonitorPage, SaveLogAsWritesTheMemoAsShown) {
    start();
    line->deliver(kMasterPoll);
    line->deliver({1, 0, 2});
    tick();
    const QString path = QString::fromStdString(::testing::TempDir()) + QStringLiteral("memo_%1.txt").arg(getpid());
    QString chosen = path;
    QStringList reports;
    MemoSaver& saver = form.monitor().memoSaver();
    saver.setChooser([&](QWidget*) { return chosen; });
    saver.setErrorReporter([&](QWidget*, const QString& message) { reports << message; });

    // Through the memo's context menu, as the operator does it.
    std::unique_ptr<QMenu> menu(saver.contextMenu());
    QAction* save = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("Save log as...")) save = a;
    ASSERT_NE(save, nullptr);
    save->trigger();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("Memo1\n 2 0 1 254 255     Master   > OK\n>> 1 0 2"));
    EXPECT_EQ(memo(), QStringLiteral("Memo1\n 2 0 1 254 255     Master   > OK\n>> 1 0 2"));  // untouched
    file.remove();

    chosen.clear();  // cancelled: nothing written, nothing reported
    EXPECT_FALSE(saver.saveLogAs());
    chosen = QStringLiteral("/nonexistent-directory/log.txt");
    EXPECT_FALSE(saver.saveLogAs());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("Cannot write /nonexistent-directory/log.txt")));
}

}  // namespace
