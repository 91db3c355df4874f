// "Conformance" on page "Uredjaji" in the window on the fake line, the virtual bus's models run in
// process on the line's virtual clock: one row a rule coloured by verdict, a broken header failing
// its rule, the HTML report saved, and the console's link left as it was.
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include "conform/Reports.h"
#include "conform/Rules.h"
#include "devices/page/ConformancePanel.h"
#include "devices/page/DeviceSession.h"
#include "devices/page/DevicesPage.h"
#include "tests/console/ConsolePageFixture.h"
#include "vbus/Bus.h"

namespace {

class ConformanceOnFakeLine : public ConsolePage {
protected:
    ConformanceOnFakeLine() {
        vbus::DeviceSettings settings;
        settings.coinCreditMs = 0;  // no coin of the bus's own while the counter is read
        vbus::AddDefaultDevices(bus, 1, settings);
        answer = [this](const Bytes& frame) { return bus.answer(frame, line->nowMs()); };
        page = &form->addDevicesPage();
        panel().setClock([this] { return line->nowMs(); });
    }
    ConformancePanel& panel() { return page->conformance(); }
    void Drain() {
        for (int n = 0; n < 200 && page->session().busy(); ++n) page->session().tick();
        ASSERT_FALSE(page->session().busy());
    }
    void Connect(int address) {
        page->Address->setText(QString::number(address));
        page->Connect->click();
        Drain();
    }
    int RowOf(const QString& id) const {
        for (int r = 0; r < rules()->rowCount(); ++r)
            if (rules()->item(r, ConformancePanel::kRule)->text() == id) return r;
        return -1;
    }
    QTableWidget* rules() const { return page->conformance().Rules; }

    vbus::Bus bus{1};
    DevicesPage* page = nullptr;
};

TEST_F(ConformanceOnFakeLine, EachRuleIsARowColouredByItsVerdictAndABrokenHeaderFails) {
    bus.faults().silentHeaders.insert(192);
    Connect(10);
    ASSERT_EQ(page->kind(), DevicesPage::Kind::CoinAcceptor);
    EXPECT_TRUE(rules()->isHidden());
    panel().Conformance->click();
    EXPECT_FALSE(rules()->isHidden());
    Drain();
    ASSERT_TRUE(panel().report().has_value()) << page->Status->text().toStdString();
    const conform::SuiteReport& report = *panel().report();

    std::size_t applies = 0;
    for (const conform::Rule& rule : conform::Rules()) applies += (rule.kinds & conform::kCoin) != 0;
    ASSERT_EQ(rules()->rowCount(), static_cast<int>(applies));
    ASSERT_EQ(report.results.size(), applies);
    for (int r = 0; r < rules()->rowCount(); ++r) {
        const conform::RuleResult& result = report.results[r];
        SCOPED_TRACE(result.id + ": " + result.detail);
        EXPECT_EQ(rules()->item(r, ConformancePanel::kRule)->text().toStdString(), result.id);
        EXPECT_EQ(rules()->item(r, ConformancePanel::kVerdict)->text().toStdString(),
                  conform::VerdictName(result.verdict));
        EXPECT_EQ(rules()->item(r, ConformancePanel::kDetail)->text().toStdString(), result.detail);
        EXPECT_EQ(rules()->item(r, ConformancePanel::kSource)->text().toStdString(), result.source);
        for (int c = ConformancePanel::kRule; c <= ConformancePanel::kSource; ++c)
            EXPECT_EQ(rules()->item(r, c)->background().color(), VerdictColour(result.verdict));
    }
    // The header silenced on the bus fails its rule; the simple poll passes; the colours differ.
    const int broken = RowOf("minimum.192"), ack = RowOf("frame.ack");
    ASSERT_GE(broken, 0);
    ASSERT_GE(ack, 0);
    EXPECT_EQ(rules()->item(broken, ConformancePanel::kVerdict)->text(), "fail");
    EXPECT_EQ(rules()->item(ack, ConformancePanel::kVerdict)->text(), "pass");
    EXPECT_NE(VerdictColour(conform::Verdict::Fail), VerdictColour(conform::Verdict::Pass));
    EXPECT_EQ(report.count(conform::Verdict::Fail), 1) << page->Status->text().toStdString();
    EXPECT_TRUE(page->Status->text().startsWith("Conformance at address 10: "))
        << page->Status->text().toStdString();
    EXPECT_TRUE(page->Status->text().contains(", 1 fail, ")) << page->Status->text().toStdString();
    // The rules tried the CRC-16 form too; the console's link is back on its own.
    EXPECT_EQ(form->link().checksum, cctalk::ChecksumForm::Sum8);
    EXPECT_TRUE(panel().SaveReport->isEnabled());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ConformanceOnFakeLine, SaveReportWritesTheHtmlPageOrSaysWhyNot) {
    // Nothing connected: nothing sent, and nothing to save.
    requests.clear();
    panel().Conformance->click();
    Drain();
    EXPECT_EQ(page->Status->text(), "Connect to a device first");
    EXPECT_TRUE(requests.empty());
    EXPECT_FALSE(panel().SaveReport->isEnabled());

    Connect(10);
    panel().Conformance->click();
    Drain();
    ASSERT_TRUE(panel().SaveReport->isEnabled());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("report.html"));
    panel().askReportPath = [&] { return path; };
    panel().SaveReport->click();
    EXPECT_EQ(page->Status->text(), "Report saved to " + path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray html = file.readAll();
    EXPECT_TRUE(html.contains("frame.ack")) << html.left(400).toStdString();
    EXPECT_EQ(html, QByteArray::fromStdString(conform::HtmlReport(*panel().report())));

    // A folder that is not there: the reason on the status line, and no file.
    const QString nowhere = dir.filePath(QStringLiteral("none/report.html"));
    panel().askReportPath = [&] { return nowhere; };
    panel().SaveReport->click();
    EXPECT_TRUE(page->Status->text().startsWith("Report not saved: ")) << page->Status->text().toStdString();
    EXPECT_FALSE(QFile::exists(nowhere));
    // A cancelled dialog writes nothing and says nothing new.
    const QString before = page->Status->text();
    panel().askReportPath = [] { return QString(); };
    panel().SaveReport->click();
    EXPECT_EQ(page->Status->text(), before);
}

}  // namespace
