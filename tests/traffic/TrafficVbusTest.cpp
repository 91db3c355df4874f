// Page "Promet" against cctalk-vbus --traffic as a real process: the bus monitor's bytes reach the
// page once, decoded and paired, while the monitor's memo shows them as it always did.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "tests/support/WindowOnVbus.h"
#include "traffic/RowText.h"
#include "traffic/TrafficModel.h"
#include "traffic/TrafficPage.h"

namespace {

using traffic::Column;

class TrafficOnVbus : public WindowOnVbus {};

TEST_F(TrafficOnVbus, TheMonitorsBytesAppearDecodedAndPaired) {
    StartWindowOnBus("promet", {"--no-pace", "--traffic", "--interval", "20", "--seed", "3"});
    ASSERT_TRUE(form);
    TrafficPage& traffic = form->addTrafficPage();
    TrafficModel& model = traffic.model();
    const auto cell = [&](int row, Column column) {
        return model.data(model.index(row, static_cast<int>(column)), Qt::DisplayRole).toString();
    };
    const auto pairedReplies = [&] {
        int paired = 0;
        for (int r = 0; r < model.rowCount(); ++r)
            if (cell(r, Column::Route).endsWith("-> 1") && cell(r, Column::Answers).contains(" in "))
                ++paired;
        return paired;
    };

    SpiunPage& spiun = form->spiunPage();
    spiun.Button3->click();
    spiun.Button3->click();  // the second press starts the monitor
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && pairedReplies() < 10)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    spiun.Button3->click();
    while (!deadline.hasExpired() && form->timers().spijunski_timer->isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    traffic.tick();

    ASSERT_GE(pairedReplies(), 10);
    // Every frame the memo shows as a whole frame is one request or reply row, no more, no fewer.
    const QString memo = spiun.Memo1->toPlainText();
    const int framesInMemo = static_cast<int>(memo.count(QStringLiteral("     Master")) +
                                              memo.count(QStringLiteral("     Slave")));
    int frameRows = 0;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QString route = cell(r, Column::Route);
        EXPECT_TRUE(cell(r, Column::Sent).isEmpty());  // the console sent nothing
        if (!route.isEmpty() && !cell(r, Column::Header).startsWith("address") &&
            cell(r, Column::State) != "unanswered")
            ++frameRows;
    }
    EXPECT_EQ(frameRows, framesInMemo) << memo.toStdString();
    EXPECT_TRUE(errors.isEmpty());
}

}  // namespace
