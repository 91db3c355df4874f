#include "widgets/ErrorReport.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>

void ErrorReport::report(const QString& message) const {
    if (m_recorder) {
        m_recorder(message);
        return;
    }
    // Offscreen nobody can close a modal box, so it would hang the process (a test that has not
    // set a recorder yet, for instance a window whose start-up finds no help file).
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "Error: %s\n", qPrintable(message));
        return;
    }
    QMessageBox::critical(m_parent, QStringLiteral("Error"), message);
}

bool RunReported(const ErrorReport& report, const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (const OperationError& error) {
        report.report(error.message());
        return false;
    }
}

QString ListIndexErrorText(int index) { return QStringLiteral("List index out of bounds (%1)").arg(index); }

QString FileOpenErrorText(const QString& fileName) {
    return QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(fileName);
}
