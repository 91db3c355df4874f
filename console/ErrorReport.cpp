#include "console/ErrorReport.h"

#include <QMessageBox>

void ErrorReport::report(const QString& message) const {
    if (m_recorder) {
        m_recorder(message);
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
