#include <QLineEdit>

#include "tests/app/WindowFixture.h"

namespace {

const QString kStart = QStringLiteral("Vardeno 16.02.07 -- V_0.0.3.9 --             ----- ****  -----");

using PortOpening = WindowTest;

TEST_F(PortOpening, NothingHappensWithoutAChosenPort) {
    activate(-1);
    EXPECT_EQ(form.ccTalkPage().Iz_Podatci->text(), "Izlazni Podatci");
    EXPECT_EQ(form.windowTitle(), kStart);
    EXPECT_FALSE(form.displayPage().Button6->isEnabled());
    EXPECT_EQ(form.state().ComPort, 0);
    EXPECT_EQ(line(0)->openCount(), 0);
}

TEST_F(PortOpening, OpensTheChosenPortForCcTalk) {
    activate(2);
    EXPECT_EQ(form.state().ComPort, 2);
    EXPECT_EQ(form.ccTalkPage().Iz_Podatci->text(), "Serial port COM3 is OPEN");
    EXPECT_EQ(form.windowTitle(), "Vardeno 16.02.07 -- V_0.0.3.9 --             -----  COM 3  -----");
    EXPECT_TRUE(form.displayPage().Button6->isEnabled());
    serial::FakeLine* com3 = line(2);
    EXPECT_TRUE(com3->isOpen());
    EXPECT_EQ(com3->baudRate(), 9600);
    EXPECT_EQ(com3->dataBits(), 8);
    EXPECT_EQ(com3->parityCode(), 0);
    EXPECT_EQ(com3->stopCode(), 0);
    EXPECT_TRUE(com3->dtr());
    EXPECT_TRUE(com3->rts());

    // The same port again is closed and reopened; another port closes this one first.
    activate(2);
    EXPECT_EQ(com3->openCount(), 2);
    EXPECT_TRUE(com3->isOpen());
    activate(0);
    EXPECT_FALSE(com3->isOpen());
    EXPECT_TRUE(line(0)->isOpen());
    EXPECT_EQ(form.windowTitle(), "Vardeno 16.02.07 -- V_0.0.3.9 --             -----  COM 1  -----");
}

TEST_F(PortOpening, AFailedOpeningKeepsThePortAndStillEnablesSending) {
    activate(0);
    line(10)->setOpenable(false);
    const QStringList startUpReports = reports;
    activate(10);
    EXPECT_EQ(reports, startUpReports) << "a failed opening shows no error box";
    EXPECT_EQ(form.state().ComPort, 10);
    EXPECT_EQ(form.ccTalkPage().Iz_Podatci->text(), "Cannot open serial port COM11");
    EXPECT_EQ(form.windowTitle(), kStart);
    EXPECT_TRUE(form.displayPage().Button6->isEnabled());
    EXPECT_FALSE(line(0)->isOpen()) << "the previous port is closed before the new one is tried";
    EXPECT_EQ(line(10)->baudRate(), 0) << "nothing is configured on a port that did not open";
}

TEST(PortOpeningFirst, AFailedFirstOpeningEnablesSending) {
    Form1 form(
        [](int) {
            auto line = std::make_unique<serial::FakeLine>();
            line->setOpenable(false);
            return line;
        },
        [](const QString&) {});
    form.ccTalkPage().ListBox2->setCurrentRow(4);
    form.ccTalkPage().Button4->click();
    EXPECT_EQ(form.state().ComPort, 4);
    EXPECT_EQ(form.ccTalkPage().Iz_Podatci->text(), "Cannot open serial port COM5");
    EXPECT_TRUE(form.displayPage().Button6->isEnabled());
}

TEST_F(PortOpening, BaudEntryIsTheRateCode) {
    const struct {
        int entry;
        int rate;
    } cases[] = {{0, 110}, {1, 300}, {5, 9600}, {6, 19200}, {9, 115200}};
    for (const auto& c : cases) {
        activate(0, c.entry);
        EXPECT_EQ(line(0)->baudRate(), c.rate)
            << form.ccTalkPage().ListBox3->item(c.entry)->text().toStdString();
    }
}

TEST_F(PortOpening, ChosenEntriesCannotBeUnchosen) {
    activate(3, 9);
    form.ccTalkPage().ListBox3->clearSelection();
    form.ccTalkPage().ListBox2->clearSelection();
    ASSERT_EQ(form.ccTalkPage().ListBox3->selectedItems().size(), 1);
    EXPECT_EQ(form.ccTalkPage().ListBox3->selectedItems().first()->text(), "Baud115200");
    ASSERT_EQ(form.ccTalkPage().ListBox2->selectedItems().size(), 1);
    EXPECT_EQ(form.ccTalkPage().ListBox2->selectedItems().first()->text(), "COM4");
}

TEST_F(PortOpening, TestBurstIs2000BytesOfD) {
    activate(1);
    line(1)->clearSent();
    form.ccTalkPage().BitBtn1->click();
    const std::vector<std::uint8_t> expected(2000, 0x44);
    EXPECT_EQ(line(1)->sent(), expected);

    // On a port that did not open the burst goes nowhere, quietly.
    line(6)->setOpenable(false);
    activate(6);
    form.ccTalkPage().BitBtn1->click();
    EXPECT_TRUE(line(6)->sent().empty());
}

}  // namespace
