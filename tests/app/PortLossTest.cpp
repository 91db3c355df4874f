// The window's port when the bus behind it goes away: the port closes by itself (no event loop
// spinning on a hung-up line), and "Comport activ" opens it again once a bus is back on the path.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include "cctalk/Commands.h"
#include "tests/support/WindowOnVbus.h"

namespace {

using PortLoss = WindowOnVbus;

TEST_F(PortLoss, ClosesWhenTheBusVanishesAndReopensOnItsReturn) {
    StartWindowOnBus("loss", {"--no-pace", "--quiet"});
    const std::string link = bus->link();
    serial::Line* line = form->sio().line(0);
    ASSERT_TRUE(line && line->isOpen());
    ASSERT_EQ(cctalk::CmdSimplePoll(form->link(), 2), cctalk::lsAck);

    bus->stop(SIGKILL);  // gone at once, as an unplugged adapter
    QTimer tick;
    tick.start(10);
    const QDeadlineTimer deadline(10000);
    while (line->isOpen() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_FALSE(line->isOpen());
    EXPECT_NE(cctalk::CmdSimplePoll(form->link(), 2), cctalk::lsAck);

    // A new bus on the same path, and the port opened again as the button does.
    unlink(link.c_str());
    bus = std::make_unique<vbus::VbusProcess>(
        CCTALK_VBUS, std::vector<std::string>{"--no-pace", "--quiet", "--link", link});
    ASSERT_TRUE(bus->started()) << bus->error();
    form->OpenPort(0, 5);
    EXPECT_TRUE(line->isOpen());
    EXPECT_EQ(cctalk::CmdSimplePoll(form->link(), 2), cctalk::lsAck);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

}  // namespace
