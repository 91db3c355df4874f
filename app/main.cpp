#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "WorkbenchVersion.h"
#include "app/About.h"
#include "app/Form1.h"
#include "app/Translation.h"
#include "serial/SerialPortLine.h"

namespace {

const char* const kUsage =
    "usage: cctalk-workbench [--check-help] [Qt options]\n"
    "       cctalk-workbench --version | --help\n"
    "Starts the ccTalk Workbench window. COM1..COM11 open $CCTALK_COMn when it is set, else /dev/ttyS0..10.\n"
    "--check-help  start the window, select the first command of the list as a click would, print the help\n"
    "              text it shows and quit: exit 0 when there is one, 1 when it is empty (checks an install)\n"
    "--version     print the version and exit\n"
    "--help        print this text and exit\n"
    "Without a display it prints one line and exits 2. Pages \"Promet\" and \"Uredjaji\" speak the\n"
    "language of the other pages; LANGUAGE=en shows them in English.\n";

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

// Qt ends a program whose platform plugin finds no display with a fatal message and an abort. While
// the application starts, its messages wait here: a failed start becomes one line and exit 2, and
// the messages of a good start are passed on as they came.
constexpr int kNoDisplayExit = 2;
QtMessageHandler g_previousHandler = nullptr;
struct StartMessageCopy {
    QtMsgType type;
    QByteArray category;
    QString text;
};
std::vector<StartMessageCopy> g_startMessages;

void StartMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        std::fputs("no display: start it in a desktop session, or under xvfb-run -a\n", stderr);
        std::fflush(stderr);
        std::_Exit(kNoDisplayExit);
    }
    g_startMessages.push_back({type, QByteArray(context.category ? context.category : ""), message});
}

void PassOnStartMessages() {
    qInstallMessageHandler(g_previousHandler);
    for (const StartMessageCopy& m : g_startMessages) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
        if (g_previousHandler) g_previousHandler(m.type, context, m.text);
    }
    g_startMessages.clear();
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
    g_previousHandler = qInstallMessageHandler(StartMessage);
    QApplication application(argc, argv);
    PassOnStartMessages();
    InstallPageTranslation(application);
    QApplication::setApplicationVersion(QStringLiteral(WORKBENCH_VERSION_TEXT));
    Form1 window(serial::RealLineFactory());
    window.addTrafficPage();
    window.addDevicesPage();
    AddAboutMenu(*window.pages(), QStringLiteral(WORKBENCH_VERSION_TEXT));
    if (checkHelp) return CheckHelp(window);
    window.show();
    return application.exec();
}
