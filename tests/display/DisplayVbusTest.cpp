// "posalji" against cctalk-vbus as a real process on a real pseudo-terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/Form1.h"
#include "display/DisplayTester.h"
#include "serial/SerialPortLine.h"
#include "tests/support/TempFolder.h"
#include "vbus/VbusProcess.h"
#include "widgets/CcTalkPage.h"
#include "widgets/Shape.h"

namespace {

TEST(DisplayOnVbus, LedDisplayAt100AcknowledgesThePicture) {
    const testsupport::TempFolder folder;
    const std::string link = folder.file("display");
    vbus::VbusProcess bus(CCTALK_VBUS, {"--no-pace", "--link", link, "--seed", "1"});
    ASSERT_TRUE(bus.started()) << bus.error();
    setenv("CCTALK_COM1", bus.link().c_str(), 1);
    {
        QStringList errors;
        Form1 form(serial::RealLineFactory(), [&errors](const QString& message) { errors << message; });
        errors.clear();  // start-up's help file is not this test's
        form.ccTalkPage().ListBox2->setCurrentRow(0);
        form.ccTalkPage().Button4->click();
        DisplayPage& page = form.displayPage();
        page.DisplaySelect->setCurrentRow(3);
        form.state().DisplayShapes[0]->setBrush(Qt::red);
        form.state().DisplayShapes[127]->setBrush(Qt::red);
        page.Button6->click();

        EXPECT_EQ(page.Memo2->toPlainText(),
                  QStringLiteral("100 16 1 233 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 128 "));
        EXPECT_EQ(form.displayTester().LastStatus(), cctalk::lsAck);
        EXPECT_TRUE(errors.isEmpty());
    }
    unsetenv("CCTALK_COM1");
    // The bus logs the picture it took, in hexadecimal.
    bool logged = false;
    while (const auto line = bus.readLine(2000)) {
        if (line->find("picture 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80") != std::string::npos)
            logged = true;
        if (logged) break;
    }
    EXPECT_TRUE(logged);
    EXPECT_EQ(bus.stop(), 0);
}

}  // namespace
