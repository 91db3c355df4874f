#include "devices/page/ConformancePanel.h"

#include <QColor>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <chrono>

#include "conform/Reports.h"
#include "conform/Session.h"
#include "devices/page/DeviceSession.h"
#include "devices/page/PanelParts.h"

namespace {

doctor::Clock SteadyClock() {
    const auto start = std::chrono::steady_clock::now();
    return [start] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
}

QString VerdictText(conform::Verdict verdict) {
    switch (verdict) {
        case conform::Verdict::Pass:
            return ConformancePanel::tr("pass");
        case conform::Verdict::Fail:
            return ConformancePanel::tr("fail");
        case conform::Verdict::Warn:
            return ConformancePanel::tr("warn");
        case conform::Verdict::Unsupported:
            return ConformancePanel::tr("unsupported");
        case conform::Verdict::Skipped:
            break;
    }
    return ConformancePanel::tr("skipped");
}

}  // namespace

QColor VerdictColour(conform::Verdict verdict) {
    switch (verdict) {
        case conform::Verdict::Pass:
            return QColor(0xc8, 0xe6, 0xc9);
        case conform::Verdict::Fail:
            return QColor(0xff, 0xcd, 0xd2);
        case conform::Verdict::Warn:
            return QColor(0xff, 0xe0, 0x82);
        case conform::Verdict::Unsupported:
            return QColor(0xe0, 0xe0, 0xe0);
        case conform::Verdict::Skipped:
            break;
    }
    return QColor(0xf5, 0xf5, 0xf5);
}

ConformancePanel::ConformancePanel(QWidget* parent, DeviceSession& session)
    : m_session(session), m_widget(new QWidget(parent)), m_clock(SteadyClock()) {
    m_widget->setObjectName(QStringLiteral("ConformancePanel"));
    Conformance = panel_parts::Button(m_widget, "DeviceConformance", tr("Conformance"));
    SaveReport = panel_parts::Button(m_widget, "ConformanceSaveReport", tr("Save report..."));
    SaveReport->setEnabled(false);
    Rules = panel_parts::Table(m_widget, "ConformanceRules", tr("Conformance rules"),
                               {tr("Rule"), tr("Verdict"), tr("Detail"), tr("Source")});
    Rules->setEditTriggers(QAbstractItemView::NoEditTriggers);
    panel_parts::FitColumns(Rules, {170, 80, 320, 120});
    // The panels above keep the page's height until there is something to show.
    Rules->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Conformance);
    buttons->addWidget(SaveReport);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(m_widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(buttons);
    layout->addWidget(Rules, 1);

    askReportPath = [this] {
        return QFileDialog::getSaveFileName(m_widget, tr("Save conformance report"), QString(),
                                            tr("HTML report (*.html)"));
    };
    QObject::connect(Conformance, &QPushButton::clicked, m_widget, [this] { ConformanceClick(); });
    QObject::connect(SaveReport, &QPushButton::clicked, m_widget, [this] { SaveReportClick(); });
}

void ConformancePanel::ConformanceClick() {
    if (!m_address) {
        m_session.say(tr("Connect to a device first"));
        return;
    }
    if (!m_session.portOpen()) {
        m_session.say(tr("No port is open: open one on page \"CCTalk\""));
        return;
    }
    // The rules reset the device and write its settings; no poll may come between them.
    m_session.stopPolling();
    Rules->setRowCount(0);
    Rules->show();
    m_report.reset();
    SaveReport->setEnabled(false);
    m_session.say(tr("Conformance: running the rules at address %1").arg(*m_address));
    const std::uint8_t address = *m_address;
    m_session.enqueue([this, address] { run(address); });
}

void ConformancePanel::run(std::uint8_t address) {
    cctalk::Link& link = m_session.link();
    // The rules try both checksum forms and their own waits; the console keeps its own afterwards.
    const cctalk::Link before = link;
    // Byte times are judged at the rate the window opened its port at.
    conform::Session session(link, m_clock, address, link.sio.baudRate(link.comPort));
    conform::SuiteReport report = conform::RunSuite(session, {}, [this](const conform::RuleResult& r) {
        addRow(r);
        // The table shows each rule as it ends, though the run holds the event loop.
        Rules->repaint();
    });
    link.checksum = before.checksum;
    link.firstByte = before.firstByte;
    link.collectQuiet = before.collectQuiet;
    if (!report.answered) {
        m_session.say(tr("Conformance: address %1 does not answer").arg(address));
        return;
    }
    using conform::Verdict;
    m_session.say(tr("Conformance at address %1: %2 pass, %3 fail, %4 warn, %5 unsupported, %6 skipped")
                      .arg(address)
                      .arg(report.count(Verdict::Pass))
                      .arg(report.count(Verdict::Fail))
                      .arg(report.count(Verdict::Warn))
                      .arg(report.count(Verdict::Unsupported))
                      .arg(report.count(Verdict::Skipped)));
    m_report = std::move(report);
    SaveReport->setEnabled(true);
}

void ConformancePanel::addRow(const conform::RuleResult& result) {
    const int row = Rules->rowCount();
    Rules->setRowCount(row + 1);
    panel_parts::SetTextCell(Rules, row, kRule, QString::fromStdString(result.id));
    panel_parts::SetTextCell(Rules, row, kVerdict, VerdictText(result.verdict));
    panel_parts::SetTextCell(Rules, row, kDetail, QString::fromStdString(result.detail));
    panel_parts::SetTextCell(Rules, row, kSource, QString::fromStdString(result.source));
    const QColor colour = VerdictColour(result.verdict);
    for (int column = kRule; column <= kSource; ++column) {
        QTableWidgetItem* item = Rules->item(row, column);
        item->setBackground(colour);
        item->setForeground(Qt::black);
    }
    Rules->item(row, kRule)->setToolTip(QString::fromStdString(result.statement));
    Rules->item(row, kDetail)->setToolTip(QString::fromStdString(result.detail));
}

void ConformancePanel::SaveReportClick() {
    if (!m_report) return;
    const QString path = askReportPath();
    if (!path.isEmpty()) saveReport(path);
}

bool ConformancePanel::saveReport(const QString& path) {
    if (!m_report) return false;
    const std::string why = conform::WriteReportFile(path.toStdString(), conform::HtmlReport(*m_report));
    if (!why.empty()) {
        m_session.say(tr("Report not saved: %1").arg(QString::fromStdString(why)));
        return false;
    }
    m_session.say(tr("Report saved to %1").arg(path));
    return true;
}
