#pragma once

#include <QCoreApplication>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "conform/Suite.h"
#include "doctor/Exchange.h"

class DeviceSession;
class QPushButton;
class QTableWidget;
class QWidget;

// The conformance suite on the connected device: "Conformance" runs every rule that applies and
// fills a table, one row a rule coloured by its verdict; "Save report..." writes the HTML report.
class ConformancePanel {
    Q_DECLARE_TR_FUNCTIONS(ConformancePanel)
public:
    enum Column { kRule, kVerdict, kDetail, kSource };

    ConformancePanel(QWidget* parent, DeviceSession& session);

    // The area to place on the page: the two buttons above the table.
    QWidget* widget() const { return m_widget; }
    void attach(std::uint8_t address) { m_address = address; }
    void detach() { m_address.reset(); }

    void ConformanceClick();
    void SaveReportClick();
    // Writes the HTML report of the last run; false (with the reason on the status line) when it could not.
    bool saveReport(const QString& path);
    const std::optional<conform::SuiteReport>& report() const { return m_report; }

    // The clock the rules time the line with; the fake line's virtual clock in tests.
    void setClock(doctor::Clock clock) { m_clock = std::move(clock); }
    // Asks where to save the report; a file dialog unless a test swaps in its own. Empty: cancelled.
    std::function<QString()> askReportPath;

    QPushButton* Conformance = nullptr;
    QPushButton* SaveReport = nullptr;
    QTableWidget* Rules = nullptr;

private:
    void run(std::uint8_t address);
    void addRow(const conform::RuleResult& result);

    DeviceSession& m_session;
    QWidget* m_widget;
    doctor::Clock m_clock;
    std::optional<std::uint8_t> m_address;
    std::optional<conform::SuiteReport> m_report;
};

// The background of a rule's row: green pass, red fail, amber warn, grey unsupported or skipped.
QColor VerdictColour(conform::Verdict verdict);
