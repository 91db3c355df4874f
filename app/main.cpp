#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <cstdio>
#include <cstring>

#include "WorkbenchVersion.h"
#include "app/About.h"
#include "app/Form1.h"
#include "serial/SerialPortLine.h"

namespace {

const char* const kUsage =
    "usage: cctalk-workbench [--check-help] [Qt options]\n"
    "       cctalk-workbench --version | --help\n"
    "Starts the ccTalk Workbench window. COM1..COM11 open $CCTALK_COMn when it is set, else /dev/ttyS0..10.\n"
    "--check-help  start the window, select the first command of the list as a click would, print the help\n"
    "              text it shows and quit: exit 0 when there is one, 1 when it is empty (checks an install)\n"
    "--version     print the version and exit\n"
    "--help        print this text and exit\n";

// Selects the first entry of the command list and prints the help that the page shows for it.
int CheckHelp(Form1& window) {
    auto* list = window.findChild<QListWidget*>(QStringLiteral("ListBox1"));
    auto* help = window.findChild<QPlainTextEdit*>(QStringLiteral("Opis"));
    if (!list || !help || list->count() == 0) return 1;
    list->setCurrentRow(0);
    const QString text = help->toPlainText();
    std::printf("%s\n%s", qPrintable(list->item(0)->text()), qPrintable(text));
    return text.trimmed().isEmpty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before the application starts, so that they work without a display.
    bool checkHelp = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("cctalk-workbench %s\n", WORKBENCH_VERSION_TEXT);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--check-help") == 0) checkHelp = true;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(WORKBENCH_VERSION_TEXT));
    Form1 window(serial::RealLineFactory());
    window.addTrafficPage();
    window.addDevicesPage();
    AddAboutMenu(*window.pages(), QStringLiteral(WORKBENCH_VERSION_TEXT));
    if (checkHelp) return CheckHelp(window);
    window.show();
    return application.exec();
}
