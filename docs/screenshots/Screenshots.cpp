// Renders the window's pages into PNGs for the user guide, after a few real actions against two
// cctalk-vbus processes: a manufacturer read, a display picture, coins dropped through the control
// socket and a payout on a plain bus (COM1), the monitor on a bus that plays the machine's
// controller (COM2), and page "Promet" with all that traffic.
// Usage: workbench_screenshots CCTALK_VBUS OUTPUT_FOLDER   (run with QT_QPA_PLATFORM=offscreen;
// LANGUAGE=en for pages "Promet" and "Uredjaji" in English)
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app/Form1.h"
#include "app/Translation.h"
#include "devices/page/CoinPanel.h"
#include "devices/page/DeviceSession.h"
#include "devices/page/DevicesPage.h"
#include "devices/page/HopperPanel.h"
#include "serial/SerialPortLine.h"
#include "traffic/TrafficPage.h"
#include "vbus/ControlServer.h"
#include "vbus/VbusProcess.h"
#include "widgets/Shape.h"

namespace {

// Lets the event loop run until `done` holds or the time is up.
bool RunUntil(const std::function<bool()>& done, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

bool Save(Form1& form, int page, const QString& file) {
    form.pages()->setCurrentIndex(page);
    QCoreApplication::processEvents();
    const bool saved = form.grab().save(file, "PNG");
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(file));
    return saved;
}

void OpenPort(Form1& form, int row) {
    form.ccTalkPage().ListBox2->setCurrentRow(row);
    form.ccTalkPage().ListBox3->setCurrentRow(5);  // 9600 baud
    form.ccTalkPage().Button4->click();
}

// "123456" on the six digits (segments a to g are elements 0 to 6 of each digit) and every other
// lamp of the ring.
void PaintPicture(Form1& form) {
    static constexpr int kDigits[6] = {0b0000110, 0b1011011, 0b1001111, 0b1100110, 0b1101101, 0b1111101};
    for (int digit = 0; digit < 6; ++digit)
        for (int segment = 0; segment < 7; ++segment)
            if (kDigits[digit] & (1 << segment))
                form.state().DisplayShapes[digit * 8 + segment]->setBrush(Qt::red);
    for (int lamp = 48; lamp < 128; lamp += 2) form.state().DisplayShapes[lamp]->setBrush(Qt::red);
}

// Connects page "Uredjaji" to address and waits until the device is read.
bool ConnectDevice(DevicesPage& page, int address) {
    page.Address->setText(QString::number(address));
    page.Connect->click();
    return RunUntil([&] { return !page.session().busy(); }, 20000);
}

void Control(const std::string& path, const std::vector<std::string>& lines) {
    std::string error;
    if (!vbus::SendControlLines(
            path, lines, [](const std::string& answer) { std::printf("control: %s\n", answer.c_str()); },
            error))
        std::printf("control: %s\n", error.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The pages as a user sees them by default: "Promet" and "Uredjaji" in the window's language.
    InstallPageTranslation(app);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CCTALK_VBUS OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string busProgram = argv[1];
    const QDir out(QString::fromLocal8Bit(argv[2]));
    const std::string tag = std::to_string(getpid());
    // Credits come only through the control socket, so the pictures show what the tool asked for.
    const std::string control = "/tmp/cctalk-shots-control-" + tag;
    vbus::VbusProcess plain(busProgram, {"--quiet", "--seed", "1", "--credit-ms", "0", "--bill-ms", "0",
                                         "--control", control, "--link", "/tmp/cctalk-shots-plain-" + tag});
    vbus::VbusProcess master(busProgram, {"--quiet", "--seed", "1", "--master", "100", "--interval", "150",
                                          "--link", "/tmp/cctalk-shots-master-" + tag});
    if (!plain.started() || !master.started()) {
        std::fprintf(stderr, "the virtual bus did not start: %s%s\n", plain.error().c_str(),
                     master.error().c_str());
        return 1;
    }
    setenv("CCTALK_COM1", plain.link().c_str(), 1);
    setenv("CCTALK_COM2", master.link().c_str(), 1);

    bool ok = true;
    {
        QStringList errors;
        Form1 form(serial::RealLineFactory(), [&errors](const QString& message) { errors << message; });
        TrafficPage& traffic = form.addTrafficPage();
        DevicesPage& devices = form.addDevicesPage();
        form.show();
        OpenPort(form, 0);

        // The console: the coin acceptor at 10 names its maker.
        CcTalkPage& console = form.ccTalkPage();
        console.ScrollBar1->setValue(10);
        const QList<QListWidgetItem*> entry =
            console.ListBox1->findItems(QStringLiteral("246 Request Manufacturer ID"), Qt::MatchExactly);
        if (!entry.isEmpty()) console.ListBox1->setCurrentItem(entry.first());
        console.Naredi->click();
        std::printf("console: %s\n", qPrintable(console.Iz_Podatci->text()));
        ok = Save(form, 0, out.filePath(QStringLiteral("console.png"))) && ok;
        ok = Save(form, 1, out.filePath(QStringLiteral("provjera.png"))) && ok;
        ok = Save(form, 3, out.filePath(QStringLiteral("simulator.png"))) && ok;

        // The display tester: a picture sent to the LED display at 100.
        DisplayPage& display = form.displayPage();
        display.DisplaySelect->setCurrentRow(3);
        PaintPicture(form);
        display.Button6->click();
        std::printf("display: %s\n", qPrintable(display.Memo2->toPlainText()));
        ok = Save(form, 4, out.filePath(QStringLiteral("display.png"))) && ok;

        // The monitor on the bus whose controller polls its devices.
        OpenPort(form, 1);
        form.pages()->setCurrentIndex(2);
        SpiunPage& spiun = form.spiunPage();
        spiun.Button3->click();
        spiun.Button3->click();
        RunUntil([&] { return spiun.Memo1->blockCount() > 24; }, 15000);
        spiun.Button3->click();
        RunUntil([&] { return !form.timers().spijunski_timer->isActive(); }, 5000);
        std::printf("monitor: %d lines\n", spiun.Memo1->blockCount());
        ok = Save(form, 2, out.filePath(QStringLiteral("monitor.png"))) && ok;

        // Page "Uredjaji": the coin acceptor at 10 takes a few coins, then the hopper at 3 pays out.
        OpenPort(form, 0);
        form.pages()->setCurrentIndex(6);
        if (ConnectDevice(devices, 10)) {
            CoinPanel& coin = devices.coin();
            coin.StartStop->click();
            Control(control, {"coin 10 1", "coin 10 3", "coin 10 1", "coin 10 4"});
            RunUntil([&] { return coin.events.model->rowCount() >= 4; }, 15000);
            coin.StartStop->click();
        }
        std::printf("coin acceptor: %s\n", qPrintable(devices.Status->text()));
        ok = Save(form, 6, out.filePath(QStringLiteral("devices-coin.png"))) && ok;
        if (ConnectDevice(devices, 3)) {
            HopperPanel& hopper = devices.hopper();
            hopper.Count->setValue(5);
            hopper.Pay->click();
            RunUntil([&] { return hopper.job() && hopper.job()->done(); }, 20000);
        }
        std::printf("hopper: %s\n", qPrintable(devices.Status->text()));
        ok = Save(form, 6, out.filePath(QStringLiteral("devices-hopper.png"))) && ok;

        // Page "Promet": the monitor's frames, then the page's own as sent, newest in view.
        traffic.tick();
        ok = Save(form, 5, out.filePath(QStringLiteral("promet.png"))) && ok;
        for (const QString& error : errors) std::printf("reported: %s\n", qPrintable(error));
    }
    unsetenv("CCTALK_COM1");
    unsetenv("CCTALK_COM2");
    plain.stop();
    master.stop();
    return ok ? 0 : 1;
}
