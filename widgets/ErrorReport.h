#pragma once

#include <QString>
#include <functional>
#include <stdexcept>

class QWidget;

// The platform's error report: a modal error box with the message. Tests swap in a recorder.
class ErrorReport {
public:
    using Recorder = std::function<void(const QString& message)>;

    explicit ErrorReport(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    void setRecorder(Recorder recorder) { m_recorder = std::move(recorder); }

    void report(const QString& message) const;

private:
    QWidget* m_parent;
    Recorder m_recorder;
};

// An operation that must stop at the point of failure (a rejected conversion, a list index, a
// missing file) throws this; the handler's edge catches it and hands the message to the report.
class OperationError : public std::runtime_error {
public:
    explicit OperationError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Runs a handler body; an OperationError ends it and is reported. Returns false when it failed.
bool RunReported(const ErrorReport& report, const std::function<void()>& body);

// The texts of the platform's reports.
QString ListIndexErrorText(int index);
QString FileOpenErrorText(const QString& fileName);
