// Page "Promet" in the window on the fake line: the console's commands as sent request and reply
// rows, colours and words of failures, pause and continue, the filter fields, the capture round
// trip through the page and a file that is no capture, and the controls' names for the keyboard
// and for screen readers.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>

#include "tests/console/ConsolePageFixture.h"
#include "traffic/RowText.h"
#include "traffic/TrafficModel.h"
#include "traffic/TrafficPage.h"

namespace {

using traffic::Column;

class TrafficPageOnFakeLine : public ConsolePage {
protected:
    TrafficPageOnFakeLine() : traffic(form->addTrafficPage()) {}

    QString cell(int row, Column column) {
        return traffic.model()
            .data(traffic.model().index(row, static_cast<int>(column)), Qt::DisplayRole)
            .toString();
    }
    QVariant background(int row) {
        return traffic.model().data(traffic.model().index(row, 0), Qt::BackgroundRole);
    }
    // Two polls of device 2: an ACK, then a NAK.
    void PollTwice() {
        AnswerWith({});
        Run(QStringLiteral("254 Simple Poll"));
        AnswerWith({}, 5);
        Run(QStringLiteral("254 Simple Poll"));
        traffic.tick();
    }

    TrafficPage& traffic;
};

TEST_F(TrafficPageOnFakeLine, IsTheSixthPageAndShowsTheConsolesCommandsAsSentRequestsAndReplies) {
    ASSERT_EQ(form->pages()->count(), 6);
    EXPECT_EQ(form->pages()->tabText(5), "Promet");
    EXPECT_EQ(form->pages()->widget(5)->objectName(), "Promet");

    PollTwice();
    ASSERT_EQ(traffic.model().rowCount(), 4);
    const struct {
        const char* sent;
        const char* route;
        const char* header;
        const char* state;
        bool failure;
    } rows[] = {
        {"sent", "1 -> 2", "254 Simple poll", "", false},
        {"", "2 -> 1", "0 ACK", "", false},
        {"sent", "1 -> 2", "254 Simple poll", "", false},
        {"", "2 -> 1", "5 NAK", "NAK", true},
    };
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(cell(r, Column::Sent), rows[r].sent);
        EXPECT_EQ(cell(r, Column::Route), rows[r].route);
        EXPECT_EQ(cell(r, Column::Header), rows[r].header);
        EXPECT_EQ(cell(r, Column::State), rows[r].state);
        EXPECT_EQ(background(r) == QVariant(TrafficModel::FailureColor()), rows[r].failure);
    }
    EXPECT_TRUE(cell(1, Column::Answers).startsWith("#0 in ")) << cell(1, Column::Answers).toStdString();
    EXPECT_TRUE(cell(3, Column::Answers).startsWith("#2 in "));
    // The console's own result is what it was without the page.
    EXPECT_EQ(result(), "SimplePoll == NotOK ==");
}

TEST_F(TrafficPageOnFakeLine, PausedTheTableStandsStillAndCatchesUpOnContinue) {
    PollTwice();
    traffic.Pause->click();
    EXPECT_EQ(traffic.Pause->text(), "Continue");
    EXPECT_EQ(traffic.Pause->accessibleName(), "Continue");
    AnswerWith({});
    Run(QStringLiteral("254 Simple Poll"));
    traffic.tick();
    EXPECT_EQ(traffic.model().rowCount(), 4);
    traffic.Pause->click();
    EXPECT_EQ(traffic.Pause->text(), "Pause");
    EXPECT_EQ(traffic.model().rowCount(), 6);
    EXPECT_EQ(cell(5, Column::Answers).left(6), "#4 in ");

    traffic.Clear->click();
    EXPECT_EQ(traffic.model().rowCount(), 0);
}

TEST_F(TrafficPageOnFakeLine, FilterFieldsAndHideSimplePolls) {
    PollTwice();
    answer = [](const Bytes&) { return DeviceReply(3, {}); };  // another device answers
    Run(QStringLiteral("254 Simple Poll"));
    traffic.tick();
    ASSERT_EQ(traffic.model().rowCount(), 6);
    traffic.AddressFilter->setText("3");
    ASSERT_EQ(traffic.model().rowCount(), 1);
    EXPECT_EQ(cell(0, Column::Route), "3 -> 1");
    traffic.AddressFilter->setText("");
    traffic.HideSimplePolls->setChecked(true);
    // The polls and their ACKs go; the NAK stays, and so does the answer from the wrong device,
    // which is no reply to the poll.
    ASSERT_EQ(traffic.model().rowCount(), 2);
    EXPECT_EQ(cell(0, Column::State), "NAK");
    traffic.HideSimplePolls->setChecked(false);
    traffic.HeaderFilter->setText("254");
    EXPECT_EQ(traffic.model().rowCount(), 5);
}

TEST_F(TrafficPageOnFakeLine, CaptureSavedAndOpenedShowsTheSameRowsAndABadFileIsReportedOnce) {
    const Bytes heard = DeviceReply(7, {'O', 'K'});  // as the monitor hands it over
    traffic.collector().heard(heard.data(), heard.size());
    PollTwice();
    const int rows = traffic.model().rowCount();
    ASSERT_EQ(rows, 5);
    // The capture keeps the bytes and their times, not who sent them: every column returns but "sent"
    // and the latencies, which read as heard ones, known to a monitor read.
    std::vector<QStringList> live;
    for (int r = 0; r < rows; ++r) {
        QStringList texts;
        for (int c = 0; c < static_cast<int>(Column::Count); ++c)
            if (c != static_cast<int>(Column::Sent) && c != static_cast<int>(Column::Answers))
                texts << cell(r, static_cast<Column>(c));
        live.push_back(texts);
    }
    QTemporaryDir dir;
    // Saved without a suffix, the file gets the one the command line's captures have.
    ASSERT_TRUE(traffic.saveCapture(QDir(dir.path()).filePath("promet")));
    const QString file = QDir(dir.path()).filePath("promet.cap");
    ASSERT_TRUE(QFile::exists(file));

    traffic.Clear->click();
    ASSERT_TRUE(traffic.openCapture(file));
    ASSERT_EQ(traffic.model().rowCount(), rows);
    for (int r = 0; r < rows; ++r) {
        QStringList texts;
        for (int c = 0; c < static_cast<int>(Column::Count); ++c)
            if (c != static_cast<int>(Column::Sent) && c != static_cast<int>(Column::Answers))
                texts << cell(r, static_cast<Column>(c));
        EXPECT_EQ(texts, live[static_cast<std::size_t>(r)]);
    }
    EXPECT_EQ(cell(2, Column::Answers), "#1 in < 10 ms");
    EXPECT_TRUE(errors.isEmpty());

    QFile bad(QDir(dir.path()).filePath("notes.txt"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a capture at all\n");
    bad.close();
    EXPECT_FALSE(traffic.openCapture(bad.fileName()));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("notes.txt")) << errors[0].toStdString();
    EXPECT_EQ(traffic.model().rowCount(), rows);
}

// An opened file is shown alone: the live line's rows wait, and the page says so, until "Continue"
// brings them all back or "Clear" starts the live line afresh.
TEST_F(TrafficPageOnFakeLine, AnOpenedCaptureIsShownAloneUntilContinueOrClear) {
    QTemporaryDir dir;
    AnswerWith({});
    Run(QStringLiteral("254 Simple Poll"));
    traffic.tick();
    const QString file = QDir(dir.path()).filePath("one-poll.cap");
    ASSERT_TRUE(traffic.saveCapture(file));
    PollTwice();
    ASSERT_EQ(traffic.model().rowCount(), 6);

    ASSERT_TRUE(traffic.openCapture(file));
    EXPECT_TRUE(traffic.showsFile());
    EXPECT_EQ(traffic.model().rowCount(), 2);
    EXPECT_EQ(traffic.Pause->text(), "Continue");
    EXPECT_FALSE(traffic.FileNote->isHidden());
    EXPECT_TRUE(traffic.FileNote->text().contains("one-poll.cap")) << traffic.FileNote->text().toStdString();
    EXPECT_TRUE(traffic.FileNote->text().contains("paused"));
    PollTwice();  // the live line goes on meanwhile
    traffic.tick();
    EXPECT_EQ(traffic.model().rowCount(), 2);
    EXPECT_EQ(cell(1, Column::Header), "0 ACK");

    traffic.Pause->click();
    EXPECT_FALSE(traffic.showsFile());
    EXPECT_TRUE(traffic.FileNote->isHidden());
    EXPECT_EQ(traffic.Pause->text(), "Pause");
    EXPECT_EQ(traffic.model().rowCount(), 10);  // nothing the live line did was lost

    ASSERT_TRUE(traffic.openCapture(file));
    traffic.Clear->click();
    EXPECT_FALSE(traffic.showsFile());
    EXPECT_EQ(traffic.model().rowCount(), 0);
    EXPECT_EQ(traffic.Pause->text(), "Pause");
    PollTwice();
    EXPECT_EQ(traffic.model().rowCount(), 4);
    EXPECT_TRUE(errors.isEmpty());
}

TEST(CaptureFileName, AddsTheCaptureSuffixOnlyToANameWithoutOne) {
    const char* const cases[][2] = {{"/tmp/bus", "/tmp/bus.cap"},
                                    {"/tmp/bus.", "/tmp/bus.cap"},
                                    {"/tmp/bus.cap", "/tmp/bus.cap"},
                                    {"/tmp/bus.bin", "/tmp/bus.bin"},
                                    {"/tmp/run.2/bus", "/tmp/run.2/bus.cap"}};
    for (const auto& c : cases) EXPECT_EQ(TrafficPage::CaptureFileName(c[0]), c[1]) << c[0];
}

TEST_F(TrafficPageOnFakeLine, EveryControlCanBeReachedByKeyboardAndSaysWhatItIs) {
    const QList<QWidget*> chain = {traffic.Pause,         traffic.Clear,        traffic.Follow,
                                   traffic.AddressFilter, traffic.HeaderFilter, traffic.HideSimplePolls,
                                   traffic.SaveCapture,   traffic.OpenCapture,  traffic.Table};
    for (int i = 0; i < chain.size(); ++i) {
        QWidget* w = chain[i];
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus);
        EXPECT_FALSE(w->accessibleName().isEmpty());
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_EQ(w->accessibleName(), button->text());
        }
        // Tab goes to the next control that takes focus (labels in between do not).
        QWidget* next = w->nextInFocusChain();
        while (next != w && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
        if (i + 1 < chain.size()) {
            EXPECT_EQ(next, chain[i + 1]);
        }
    }
    EXPECT_EQ(traffic.AddressFilter->accessibleName(), "Address filter");
    EXPECT_EQ(traffic.HeaderFilter->accessibleName(), "Header filter");
    EXPECT_EQ(traffic.Table->accessibleName(), "Traffic table");
    EXPECT_EQ(traffic.SaveCapture->text(), "Save capture...");
    EXPECT_EQ(traffic.OpenCapture->text(), "Open capture...");
    EXPECT_EQ(traffic.HideSimplePolls->text(), "hide simple polls");
}

// At the window's opening size every column is in view; a larger window widens the data column.
TEST_F(TrafficPageOnFakeLine, AtTheOpeningSizeEveryColumnIsInViewAndMoreRoomGoesToTheData) {
    form->show();
    form->pages()->setCurrentIndex(5);
    PollTwice();
    QCoreApplication::processEvents();
    QHeaderView* titles = traffic.Table->horizontalHeader();
    EXPECT_LE(titles->length(), traffic.Table->viewport()->width());
    const QFontMetrics metrics(titles->font());
    for (int c = 0; c < titles->count(); ++c)
        EXPECT_GE(titles->sectionSize(c),
                  metrics.horizontalAdvance(
                      traffic.model().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()))
            << c;
    const int data = static_cast<int>(Column::Data);
    const int dataWidth = titles->sectionSize(data);
    EXPECT_GE(dataWidth, 100);
    form->resize(form->width() + 200, form->height() + 100);
    QCoreApplication::processEvents();
    EXPECT_LE(titles->length(), traffic.Table->viewport()->width());
    EXPECT_EQ(titles->sectionSize(data), dataWidth + 200);
}

// The model keeps pace with a store at its cap: the oldest rows leave the top, filtered or not.
TEST(TrafficModelAtCap, OldestRowsLeaveTheTop) {
    double nowMs = 0;
    traffic::TrafficCollector collector([&] { return nowMs; }, 5000);
    TrafficModel all(collector);
    TrafficModel toSeven(collector);
    traffic::TrafficFilter seven;
    seven.address = 7;
    toSeven.setFilter(seven);
    int inserted = 0, removed = 0;
    QObject::connect(&all, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
    QObject::connect(&all, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int first, int last) {
        EXPECT_EQ(first, 0);
        removed += last - first + 1;
    });
    for (int i = 0; i < 3000; ++i) {
        const Bytes poll = DeviceReply(static_cast<std::uint8_t>(2 + i % 10), {}, 254);  // from 2..11 to 1
        collector.heard(poll.data(), poll.size());
        nowMs += 10;
        if (i % 300 == 299) {
            collector.collect();
            all.refresh();
            toSeven.refresh();
            ASSERT_EQ(all.rowCount(), static_cast<int>(collector.store().size()));
        }
    }
    EXPECT_EQ(inserted - removed, all.rowCount());
    EXPECT_EQ(removed, 0);  // 3000 rows: under the cap
    EXPECT_EQ(toSeven.rowCount(), 300);
    for (int i = 0; i < 3000; ++i) {
        const Bytes poll = DeviceReply(static_cast<std::uint8_t>(2 + i % 10), {}, 254);
        collector.heard(poll.data(), poll.size());
        nowMs += 10;
    }
    collector.collect();
    all.refresh();
    toSeven.refresh();
    EXPECT_EQ(removed, 3000);  // all rows shown so far lay in the dropped chunk of rows 0..4095
    EXPECT_EQ(all.rowCount(), 6000 - 4096);
    EXPECT_EQ(all.seqAt(0), 4096u);
    EXPECT_EQ(all.data(all.index(0, 0), Qt::DisplayRole).toString(), "4096");
    ASSERT_EQ(toSeven.rowCount(), 190);  // every tenth of rows 4096..5999
    EXPECT_EQ(toSeven.data(toSeven.index(0, static_cast<int>(Column::Route)), Qt::DisplayRole).toString(),
              "7 -> 1");
    EXPECT_GE(toSeven.seqAt(0), 4096u);
}

}  // namespace
