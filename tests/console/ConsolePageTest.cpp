#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "widgets/SharedState.h"
#include "widgets/ValueListEditor.h"
#include "widgets/ErrorReport.h"
#include "console/HelpTexts.h"
#include "tests/console/ConsolePageFixture.h"

TEST_F(ConsolePage, SimplePollOkAndNotOk) {
    AnswerWith({});
    Run(QStringLiteral("254 Simple Poll"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], (Bytes{2, 0, 1, 254, 255}));
    EXPECT_EQ(result(), QStringLiteral("SimplePoll == OK == "));

    answer = nullptr;
    const double before = line->nowMs();
    page().ListBox1->setCurrentRow(0);  // a fixed header ignores the selection
    form->console().ExecuteCommand(254);
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1], (Bytes{2, 0, 1, 254, 255}));
    EXPECT_EQ(result(), QStringLiteral("SimplePoll == NotOK =="));
    EXPECT_GT(line->nowMs() - before, 900.0);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ConsolePage, AddressFollowsTheScrollBar) {
    AnswerWith({});
    page().ScrollBar1->setValue(255);
    EXPECT_EQ(page().adresa->text(), QStringLiteral("255"));
    page().ScrollBar1->setValue(page().ScrollBar1->minimum());
    EXPECT_EQ(page().adresa->text(), QStringLiteral("2"));
    page().adresa->setText(QStringLiteral("7"));  // as the machine simulation writes it
    form->console().ExecuteCommand(254);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0][0], 7);
}

TEST_F(ConsolePage, HelpOfTheSelectedEntry) {
    Select(QStringLiteral("254 Simple Poll"));
    EXPECT_EQ(page().Opis->toPlainText(), QStringLiteral("Poll the device\n  second line\n"));
    Select(QStringLiteral("255 TEST"));
    EXPECT_EQ(page().Opis->toPlainText(), QStringLiteral("Factory test\n"));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(page().ListBox1, &down);  // the keyboard selects the next entry
    EXPECT_EQ(page().Opis->toPlainText(), QStringLiteral("Poll the device\n  second line\n"));
    Select(QStringLiteral("001 Reset"));
    EXPECT_EQ(page().Opis->toPlainText(), QString());
    EXPECT_EQ(page().ListBox1->count(), 49);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ConsolePage, NoSelectionOrRejectedInputSendsNothing) {
    AnswerWith({});
    page().ListBox1->clearSelection();
    page().Naredi->click();
    EXPECT_EQ(errors, QStringList{ListIndexErrorText(-1)});

    errors.clear();
    page().Ul_Podatci->setText(QStringLiteral("abc"));
    for (const char* entry :
         {"251 AddressChange", "240 Test Solenoids", "218 Pin Code", "184 Request Coin ID"})
        Run(QString::fromLatin1(entry));
    page().Ul_Podatci->setText(QStringLiteral("4660"));  // 255 needs both fields
    Run(QStringLiteral("255 TEST"));
    page().Ul_Podatci->setText(QString(5000, u'x'));
    Run(QStringLiteral("167 Hopper Count"));
    EXPECT_EQ(errors.size(), 6);
    EXPECT_EQ(errors.first(), QStringLiteral("'abc' is not a valid integer value"));
    EXPECT_EQ(errors[4], QStringLiteral("'' is not a valid integer value"));

    page().Ul_Podatci->setText(QStringLiteral("1"));
    page().adresa->setText(QStringLiteral("x2"));
    Run(QStringLiteral("254 Simple Poll"));
    EXPECT_EQ(errors.last(), QStringLiteral("'x2' is not a valid integer value"));
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(line->sent().empty());
}

TEST_F(ConsolePage, EntriesWithoutActionChangeNothing) {
    AnswerWith({});
    page().Iz_Podatci->setText(QStringLiteral("before"));
    const QString help = page().Opis->toPlainText();
    for (const char* entry : {"219 New PIN Code", "163 Hopper Test"}) {
        Run(QString::fromLatin1(entry));
        emit page().ListBox1->itemDoubleClicked(page().ListBox1->currentItem());
    }
    EXPECT_TRUE(line->sent().empty());
    EXPECT_EQ(result(), QStringLiteral("before"));
    EXPECT_EQ(page().prijem->toPlainText(), QStringLiteral("prijem"));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ConsolePage, ValueInputKeepsTheLowBits) {
    AnswerWith({});
    const struct {
        const char* input;
        std::uint8_t sent;
    } cases[] = {{"300", 44}, {"-1", 255}, {"7", 7}};
    for (const auto& c : cases) {
        page().Ul_Podatci->setText(QString::fromLatin1(c.input));
        Run(QStringLiteral("240 Test Solenoids"));
        EXPECT_EQ(DataOf(requests.back()), Bytes{c.sent});
        EXPECT_EQ(result(), QStringLiteral(" TestSolenoid OK"));
    }
    page().Ul_Podatci->setText(QStringLiteral("305419896"));  // 0x12345678: the PIN keeps all 32 bits
    Run(QStringLiteral("218 Pin Code"));
    EXPECT_EQ(DataOf(requests.back()), (Bytes{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(result(), QStringLiteral("PinCode == OK =="));
}

TEST_F(ConsolePage, TestCommandWritesReplyBytesIntoOpis) {
    AnswerWith({9, 8});
    page().Ul_Podatci->setText(QStringLiteral("4660,7"));
    Run(QStringLiteral("255 TEST"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(DataOf(requests[0]), (Bytes{0x12, 0x34, 7}));
    EXPECT_EQ(page().Opis->toPlainText(), QStringLiteral("9 8 "));
    EXPECT_EQ(result(), QStringLiteral("//  ACK"));

    AnswerWith({1}, 5);  // a NAK leaves the memo alone
    form->console().ExecuteCommand(255);
    EXPECT_EQ(page().Opis->toPlainText(), QStringLiteral("9 8 "));
    EXPECT_EQ(result(), QStringLiteral("//  NACK"));
}

TEST_F(ConsolePage, SorterButtons) {
    AnswerWith({});
    page().H2->setChecked(true);
    Run(QStringLiteral("222 Modify sorter override status"));
    EXPECT_EQ(DataOf(requests.back()), Bytes{2});
    EXPECT_EQ(result(), QStringLiteral("Modify sorter override status == OK =="));

    AnswerWith({5});
    page().Iz_Podatci->setText(QStringLiteral("kept"));
    Run(QStringLiteral("221 Request sorter override status"));
    EXPECT_TRUE(page().H1->isChecked());
    EXPECT_FALSE(page().H2->isChecked());
    EXPECT_TRUE(page().H3->isChecked());
    EXPECT_EQ(result(), QStringLiteral("kept"));

    answer = nullptr;  // a failed request leaves the buttons as they are
    Run(QStringLiteral("221 Request sorter override status"));
    EXPECT_TRUE(page().H1->isChecked() && page().H3->isChecked() && !page().H2->isChecked());
}

TEST_F(ConsolePage, ChannelIndicatorsAreTheInhibitMask) {
    AnswerWith({});
    SharedState& state = form->state();
    Press(state.ChannelShapes[1], Qt::LeftButton);
    Press(state.ChannelShapes[16], Qt::MiddleButton, Qt::ControlModifier);
    EXPECT_EQ(state.ChannelShapes[1]->brush(), QColor(255, 255, 0));
    EXPECT_EQ(state.ChannelShapes[1]->pen(), QColor(255, 0, 0));
    Run(QStringLiteral("231 Modify Inhibit Status"));
    EXPECT_EQ(DataOf(requests.back()), (Bytes{0x01, 0x80}));
    EXPECT_EQ(result(), QStringLiteral("Inhibit == OK =="));

    // A double click toggles twice; two presses bring a channel back to dark.
    Press(state.ChannelShapes[5], Qt::RightButton);
    Press(state.ChannelShapes[5], Qt::RightButton, Qt::NoModifier, QEvent::MouseButtonDblClick);
    Press(state.ChannelShapes[16], Qt::LeftButton);
    EXPECT_EQ(state.ChannelShapes[16]->brush(), QColor(0, 0, 0));
    EXPECT_EQ(state.ChannelShapes[16]->pen(), QColor(0, 0, 0));
    Run(QStringLiteral("231 Modify Inhibit Status"));
    EXPECT_EQ(DataOf(requests.back()), (Bytes{0x01, 0x00}));

    // The device's inhibit status is shown on the indicators.
    AnswerWith({0x81, 0x02});
    Run(QStringLiteral("230 Request Inhibit Status"));
    EXPECT_EQ(result(), QStringLiteral("Inhibit status: 129 2"));
    for (int k = 1; k <= 16; ++k)
        EXPECT_EQ(state.ChannelShapes[k]->brush() != QColor(0, 0, 0), k == 1 || k == 8 || k == 10) << k;
    answer = nullptr;
    Run(QStringLiteral("230 Request Inhibit Status"));
    EXPECT_EQ(result(), QStringLiteral("//  Time Out//  NevaljaAdresa"));
    EXPECT_EQ(state.ChannelShapes[8]->brush(), QColor(255, 255, 0));
}

TEST_F(ConsolePage, LampPanelPressRules) {
    AnswerWith({});
    SharedState& state = form->state();
    Shape** lamps = page().Shapes.data();
    state.LampBytes[1] = 0x80;
    Press(lamps[8], Qt::LeftButton);  // bit 7 toggles like the others
    EXPECT_EQ(state.LampBytes[1], 0x00);

    // Nothing toggles: modifier, middle button, two buttons held, second press of a double click.
    Press(lamps[9], Qt::LeftButton, Qt::ControlModifier);
    Press(lamps[9], Qt::MiddleButton);
    Press(lamps[9], Qt::LeftButton, Qt::NoModifier, QEvent::MouseButtonPress,
          Qt::LeftButton | Qt::RightButton);
    Press(lamps[9], Qt::RightButton, Qt::ShiftModifier);
    EXPECT_EQ(state.LampBytes[2], 0);
    EXPECT_EQ(state.LampBytes2[2], 0);
    Press(lamps[9], Qt::LeftButton);
    Press(lamps[9], Qt::LeftButton, Qt::NoModifier, QEvent::MouseButtonDblClick);
    EXPECT_EQ(state.LampBytes[2], 0x01);

    // Red, then yellow with the right button, then lime once the left bit is cleared.
    EXPECT_EQ(lamps[9]->brush(), QColor(255, 0, 0));
    Press(lamps[9], Qt::RightButton);
    EXPECT_EQ(state.LampBytes2[2], 0x01);
    EXPECT_EQ(lamps[9]->brush(), QColor(255, 255, 0));
    Press(lamps[9], Qt::LeftButton);
    EXPECT_EQ(lamps[9]->brush(), QColor(0, 255, 0));
    EXPECT_EQ(lamps[8]->brush(), QColor(0, 0, 0));

    // A byte changed elsewhere shows at the next press on any lamp, and 233 sends both sets.
    state.LampBytes[5] = 0x03;
    EXPECT_EQ(lamps[33]->brush(), QColor(0, 0, 0));
    Press(lamps[1], Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(lamps[33]->brush(), QColor(255, 0, 0));
    Run(QStringLiteral("233 LatchOutputLines"));
    EXPECT_EQ(DataOf(requests.back()), (Bytes{0, 0, 0, 0, 3, 0, 1, 0, 0, 0}));
    EXPECT_EQ(result(), QStringLiteral("Sjialice == OK =="));
}

TEST_F(ConsolePage, DigitRunInputRunTwice) {
    AnswerWith({});
    page().Ul_Podatci->setText(QStringLiteral("1,2"));
    Run(QStringLiteral("030 ElMehCounter"));
    Run(QStringLiteral("030 ElMehCounter"));
    EXPECT_EQ(page().Ul_Podatci->text(), QStringLiteral("1,2.."));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(DataOf(requests[1]), (Bytes{1, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(result(), QStringLiteral("ElMehCount == OK =="));

    page().Ul_Podatci->setText(QStringLiteral("x5"));
    Run(QStringLiteral("030 ElMehCounter"));
    EXPECT_EQ(page().Ul_Podatci->text(), QStringLiteral("x5."));  // the dot stays
    EXPECT_EQ(errors, QStringList{QStringLiteral("'' is not a valid integer value")});
    EXPECT_EQ(requests.size(), 2u);
}

TEST(ConsoleStartUp, MissingHelpFileIsReportedOnceAndStartUpGoesOn) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(empty.path());
    for (const QString& path : HelpFileCandidates())
        if (QFile::exists(path)) {
            QDir::setCurrent(previous);
            GTEST_SKIP() << "a help file is installed at " << path.toStdString();
        }
    // Without a recorder the offscreen report goes to standard error.
    testing::internal::CaptureStderr();
    Form1 form(serial::FakeLineFactory());
    const std::string reported = testing::internal::GetCapturedStderr();
    QDir::setCurrent(previous);

    const std::string text = FileOpenErrorText(QStringLiteral("description.txt")).toStdString();
    EXPECT_NE(reported.find(text), std::string::npos) << reported;
    EXPECT_EQ(reported.find(text), reported.rfind(text));
    CcTalkPage& page = form.ccTalkPage();
    for (const char* entry : {"255 TEST", "254 Simple Poll"}) {
        page.ListBox1->setCurrentItem(
            page.ListBox1->findItems(QString::fromLatin1(entry), Qt::MatchExactly).first());
        EXPECT_EQ(page.Opis->toPlainText(), QString());
    }
    EXPECT_EQ(page.ValueListEditor1->rowCount(), 8192);
    EXPECT_NE(form.state().ChannelShapes[16], nullptr);
}
