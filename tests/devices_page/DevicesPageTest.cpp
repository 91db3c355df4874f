// Page "Uredjaji" in the window on the fake line, its devices the virtual bus's own models run in
// process on the line's virtual clock: connecting picks the panel for the device's kind, coins
// counted, an inhibit written and read back, a payout counted up, a silent device stopping the
// polls in words, and every control named for screen readers.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>

#include "devices/page/CoinPanel.h"
#include "devices/page/DeviceSession.h"
#include "devices/page/DevicesPage.h"
#include "devices/page/HopperPanel.h"
#include "tests/console/ConsolePageFixture.h"
#include "vbus/Bus.h"
#include "vbus/Devices.h"

namespace {

constexpr int kEnabledColumn = 3;

class DevicesPageOnFakeLine : public ConsolePage {
protected:
    DevicesPageOnFakeLine() {
        vbus::DeviceSettings settings;
        settings.coinCreditMs = 1000;
        settings.hopperCoinMs = 100;
        vbus::AddDefaultDevices(bus, 1, settings);
        answer = [this](const Bytes& frame) { return bus.answer(frame, line->nowMs()); };
        page = &form->addDevicesPage();
    }
    DeviceSession& session() { return page->session(); }
    // Runs the queued steps as the timer would, one transaction each.
    void Drain() {
        for (int n = 0; n < 200 && session().busy(); ++n) session().tick();
        ASSERT_FALSE(session().busy());
    }
    void Connect(int address) {
        page->Address->setText(QString::number(address));
        page->Connect->click();
        Drain();
    }
    // The requests sent with this header.
    std::vector<Bytes> Sent(std::uint8_t header) {
        std::vector<Bytes> found;
        for (const Bytes& r : requests)
            if (r.size() > 3 && r[3] == header) found.push_back(r);
        return found;
    }
    static QString Cell(const QTableWidget* table, int row, int column) {
        const QTableWidgetItem* item = table->item(row, column);
        return item ? item->text() : QString();
    }

    vbus::Bus bus{1};
    DevicesPage* page = nullptr;
};

TEST_F(DevicesPageOnFakeLine, EachKindGetsItsPanelAndAnyOtherItsIdentityAndSelfCheck) {
    const struct {
        int address;
        DevicesPage::Kind kind;
        const char* panel;
    } cases[] = {
        {10, DevicesPage::Kind::CoinAcceptor, "CoinPanel"},
        {40, DevicesPage::Kind::BillValidator, "BillPanel"},
        {3, DevicesPage::Kind::Hopper, "HopperPanel"},
        {5, DevicesPage::Kind::Other, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        Connect(c.address);
        EXPECT_EQ(page->kind(), c.kind) << page->Status->text().toStdString();
        EXPECT_EQ(page->Panels->currentWidget()->objectName(), c.panel);
        EXPECT_TRUE(page->Identity->text().contains("VBS")) << page->Identity->text().toStdString();
        EXPECT_TRUE(page->SelfCheck->text().startsWith("Self-check: "))
            << page->SelfCheck->text().toStdString();
    }
    // Nobody at 99, and an address out of range, in words on the status line.
    Connect(99);
    EXPECT_EQ(page->kind(), DevicesPage::Kind::None);
    EXPECT_TRUE(page->Status->text().contains("no reply")) << page->Status->text().toStdString();
    requests.clear();
    Connect(1);
    EXPECT_EQ(page->Status->text(), "The address is a number 2..255");
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(DevicesPageOnFakeLine, CoinsArriveNewestOnTopAndAreCountedPerCoinAndCurrency) {
    Connect(10);
    CoinPanel& coin = page->coin();
    EXPECT_EQ(Cell(coin.Coins, 0, 1), "EU005A");
    EXPECT_EQ(Cell(coin.Coins, 1, 1), "EU010A");
    coin.StartStop->click();
    ASSERT_TRUE(session().polling());
    session().tick();  // nothing new since "Connect" read where counting starts
    EXPECT_EQ(coin.events.model->rowCount(), 0);
    for (int n = 0; n < 3; ++n) {
        line->advanceMs(1000);
        session().tick();
    }
    ASSERT_EQ(coin.events.model->rowCount(), 3);
    // Each row: "channel N  ID  VALUE  path P", its ID the one the coin table shows for N.
    double sum = 0;
    for (int r = 0; r < 3; ++r) {
        const QStringList parts = coin.events.model->row(r).detail.split(QStringLiteral("  "));
        ASSERT_EQ(parts.size(), 4) << coin.events.model->row(r).detail.toStdString();
        const int channel = parts[0].mid(8).toInt();
        EXPECT_EQ(coin.events.model->row(r).event, "coin");
        EXPECT_EQ(parts[1], Cell(coin.Coins, channel - 1, 1));
        sum += parts[2].toDouble();
    }
    const int rows = coin.events.Totals->rowCount();
    ASSERT_GE(rows, 2);  // one row per coin, then one for the currency
    EXPECT_EQ(Cell(coin.events.Totals, rows - 1, 0), "EU total");
    EXPECT_EQ(Cell(coin.events.Totals, rows - 1, 1), "3");
    EXPECT_EQ(Cell(coin.events.Totals, rows - 1, 2).toDouble(), sum);
    coin.ClearTotals->click();
    EXPECT_EQ(coin.events.Totals->rowCount(), 0);
    coin.StartStop->click();
    EXPECT_FALSE(session().polling());
    EXPECT_EQ(coin.StartStop->text(), "Start");
}

TEST_F(DevicesPageOnFakeLine, UntickingAChannelWritesTheMaskAndShowsWhatTheDeviceReadsBack) {
    Connect(10);
    CoinPanel& coin = page->coin();
    ASSERT_EQ(coin.Coins->item(0, kEnabledColumn)->checkState(), Qt::Checked);
    coin.Coins->item(0, kEnabledColumn)->setCheckState(Qt::Unchecked);
    Drain();
    const auto writes = Sent(231);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(DataOf(writes[0]), (Bytes{0xFE, 0xFF}));
    EXPECT_EQ(coin.Coins->item(0, kEnabledColumn)->checkState(), Qt::Unchecked);
    EXPECT_EQ(coin.Coins->item(0, kEnabledColumn)->text(), "inhibited");
    // The device takes no more coins on channel 1.
    coin.StartStop->click();
    session().tick();
    for (int n = 0; n < 8; ++n) {
        line->advanceMs(1000);
        session().tick();
    }
    ASSERT_GE(coin.events.model->rowCount(), 6);
    for (int r = 0; r < coin.events.model->rowCount(); ++r)
        EXPECT_FALSE(coin.events.model->row(r).detail.startsWith("channel 1 "));
}

TEST_F(DevicesPageOnFakeLine, APayoutCountsUpToWhatWasAskedAndEnds) {
    Connect(3);
    HopperPanel& hopper = page->hopper();
    EXPECT_FALSE(hopper.Coin->text().isEmpty());
    EXPECT_FALSE(hopper.DispenseCount->text().isEmpty());
    hopper.Count->setValue(4);
    hopper.Pay->click();
    ASSERT_TRUE(session().polling());
    for (int n = 0; n < 100 && !(hopper.job() && hopper.job()->done()); ++n) {
        line->advanceMs(50);
        session().tick();
    }
    ASSERT_TRUE(hopper.job() && hopper.job()->done()) << page->Status->text().toStdString();
    EXPECT_EQ(hopper.Progress->maximum(), 4);
    EXPECT_EQ(hopper.Progress->value(), 4);
    EXPECT_TRUE(hopper.Unpaid->text().isEmpty());
    EXPECT_EQ(page->Status->text(), "Payout ended: 4 of 4 paid");
    EXPECT_FALSE(session().polling());
    // The console's form: eight zeros, then the count.
    const auto dispense = Sent(167);
    ASSERT_EQ(dispense.size(), 1u);
    EXPECT_EQ(DataOf(dispense[0]), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 4}));
}

TEST_F(DevicesPageOnFakeLine, FivePollsFailedInARowStopPollingInWordsAndStartResumes) {
    Connect(10);
    page->coin().StartStop->click();
    answer = nullptr;  // the device went silent
    for (int n = 1; n <= 4; ++n) {
        session().tick();
        EXPECT_TRUE(session().polling());
        EXPECT_EQ(page->Status->text(), QStringLiteral("Poll failed: no reply (%1 in a row)").arg(n));
    }
    session().tick();
    EXPECT_FALSE(session().polling());
    EXPECT_EQ(page->Status->text(), "Polling stopped: 5 polls failed in a row (no reply); \"Start\" resumes");
    EXPECT_EQ(page->coin().StartStop->text(), "Start");
    EXPECT_TRUE(errors.isEmpty());  // no dialog per poll

    answer = [this](const Bytes& frame) { return bus.answer(frame, line->nowMs()); };
    page->coin().StartStop->click();
    session().tick();
    EXPECT_TRUE(session().polling());
    EXPECT_EQ(session().failuresInARow(), 0);
}

TEST_F(DevicesPageOnFakeLine, EveryControlAndTableHasAnAccessibleName) {
    for (QWidget* w : page->page->findChildren<QWidget*>()) {
        if (w->focusPolicy() == Qt::NoFocus || !w->isWidgetType() || w->objectName().startsWith("qt_"))
            continue;
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QAbstractItemView*>(w) &&
            !qobject_cast<QAbstractSpinBox*>(w) && !qobject_cast<QLineEdit*>(w) &&
            !qobject_cast<QComboBox*>(w))
            continue;
        EXPECT_FALSE(w->accessibleName().isEmpty())
            << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
    // Tab goes from the address to "Connect" to the coin table.
    const auto nextTabStop = [](QWidget* w) {
        do w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
        return w;
    };
    EXPECT_EQ(nextTabStop(page->Address), page->Connect);
    EXPECT_EQ(nextTabStop(page->Connect), page->coin().Coins);
}

}  // namespace
