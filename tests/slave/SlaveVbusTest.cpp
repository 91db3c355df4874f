// The responder and the monitor against cctalk-vbus playing a machine's controller on a real
// pseudo-terminal: the bus's master polls address 100, which the window answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/Form1.h"
#include "serial/SerialPortLine.h"
#include "tests/support/WindowOnVbus.h"
#include "vbus/VbusProcess.h"

namespace {

class SlaveOnVbus : public WindowOnVbus {
protected:
    // Rounds 100 ms apart leave more than the monitor's 60 ms of silence between bursts.
    void SetUp() override {
        StartWindowOnBus("slave", {"--no-pace", "--master", "100", "--interval", "100", "--seed", "1"});
    }

    // Reads the bus's log so far (waiting a few ms at most); true when it holds `text`.
    bool logged(const std::string& text) {
        while (auto line = bus->readLine(3)) {
            log += *line + "\n";
        }
        return log.find(text) != std::string::npos;
    }

    std::string log;
};

TEST_F(SlaveOnVbus, TheHostAnswersThePollsAndTheMonitorShowsTheMastersFrames) {
    ProvjeraPage& provjera = form->provjeraPage();
    ASSERT_EQ(provjera.locadr->text(), QStringLiteral("100"));

    // The responder runs until the bus reports an answer (or 20 s pass).
    const QDeadlineTimer deadline(20000);
    bool answered = false;
    QTimer watcher;
    watcher.setInterval(50);  // seldom enough that its short waits do not slow the responder
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        answered = answered || logged("host answered the simple poll with ACK from address 100");
        if (answered || deadline.hasExpired()) provjera.CheckBox1->setChecked(true);
    });
    watcher.start();
    provjera.Button1->click();
    watcher.stop();
    EXPECT_TRUE(answered) << log;

    // Then the monitor shows the master's poll to 100 (unanswered now) and the devices' replies.
    SpiunPage& spiun = form->spiunPage();
    spiun.Button3->click();
    spiun.Button3->click();
    const QString poll = QStringLiteral(" 100 0 1 254 157     Master   > OK\n");
    const QString reply = QStringLiteral("     Slave   > OK\n");
    const QDeadlineTimer monitorDeadline(20000);
    while (!monitorDeadline.hasExpired() &&
           !(spiun.Memo1->toPlainText().contains(poll) && spiun.Memo1->toPlainText().contains(reply)))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QString shown = spiun.Memo1->toPlainText();
    EXPECT_TRUE(shown.contains(poll)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(reply)) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("NOT OK"))) << shown.toStdString();
    spiun.Button3->click();
    while (!monitorDeadline.hasExpired() && form->timers().spijunski_timer->isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    form.reset();
    ASSERT_EQ(bus->stop(), 0);
    logged("");
    int polled = 0, sent = 0;
    const auto at = log.find("master: ");
    ASSERT_NE(at, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "master: %d of %d", &polled, &sent), 2) << log;
    EXPECT_GE(polled, 1);
    EXPECT_GT(sent, polled);  // polls while the monitor ran went unanswered
}

}  // namespace
