#pragma once

#include <QString>
#include <functional>

class QMenu;
class QPlainTextEdit;
class QWidget;

// "Save log as..." on the monitor memo's context menu: the memo's text as shown goes to a plain
// text file, so a day's record can be kept. The file dialog and the error box are swappable for
// tests.
class MemoSaver {
public:
    using ChooseFile = std::function<QString(QWidget* parent)>;  // empty: cancelled
    using ReportError = std::function<void(QWidget* parent, const QString& message)>;

    explicit MemoSaver(QPlainTextEdit* memo);

    void setChooser(ChooseFile chooser) { m_choose = std::move(chooser); }
    void setErrorReporter(ReportError reporter) { m_report = std::move(reporter); }

    // The memo's standard context menu with "Save log as..." added; the caller owns it.
    QMenu* contextMenu();
    // Asks for a file and writes the memo's text to it; false when cancelled or failed.
    bool saveLogAs();
    // Writes text to path as UTF-8; the error text when it cannot.
    static bool WriteText(const QString& path, const QString& text, QString& error);

private:
    QPlainTextEdit* m_memo;
    ChooseFile m_choose;
    ReportError m_report;
};
