// Page "Uredjaji" on the virtual bus as a real process: coins, bills and a payout made happen
// through the bus's control socket and seen on the page as a technician would see them, the
// page's frames on page "Promet" as sent, and a bus that dies while the page polls it.
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <functional>

#include "devices/page/BillPanel.h"
#include "devices/page/CoinPanel.h"
#include "devices/page/DeviceSession.h"
#include "devices/page/DevicesPage.h"
#include "devices/page/HopperPanel.h"
#include "tests/support/WindowOnVbus.h"
#include "traffic/RowText.h"
#include "traffic/TrafficModel.h"
#include "traffic/TrafficPage.h"
#include "vbus/ControlServer.h"

namespace {

constexpr std::uint8_t kHopper = 3;
constexpr std::uint8_t kCoins = 10;
constexpr std::uint8_t kBills = 40;
constexpr int kEnabledColumn = 3;

bool RunUntil(const std::function<bool()>& done, int ms = 20000) {
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

class DevicesOnVbus : public WindowOnVbus {
protected:
    void Start(const std::string& name) {
        control = folder.file(name + ".control");
        // No credits of their own: every coin and bill comes from the test.
        StartWindowOnBus(name, {"--no-pace", "--credit-ms", "0", "--bill-ms", "0", "--control", control});
        ASSERT_TRUE(form);
        traffic = &form->addTrafficPage();
        page = &form->addDevicesPage();
    }
    void Control(const std::string& line) {
        std::string error;
        std::vector<std::string> answers;
        ASSERT_TRUE(vbus::SendControlLines(
            control, {line}, [&](const std::string& a) { answers.push_back(a); }, error))
            << error;
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].rfind("ok", 0), 0u) << line << ": " << answers[0];
    }
    // Connects and waits until the page has read the device.
    void Connect(std::uint8_t address, DevicesPage::Kind kind) {
        page->Address->setText(QString::number(address));
        page->Connect->click();
        ASSERT_TRUE(RunUntil([&] { return !page->session().busy(); })) << page->Status->text().toStdString();
        ASSERT_EQ(page->kind(), kind) << page->Status->text().toStdString();
    }
    // The texts of the event list, newest first, "event: detail".
    static QStringList Events(const EventViews& views) {
        QStringList rows;
        for (int r = 0; r < views.model->rowCount(); ++r)
            rows << views.model->row(r).event + ": " + views.model->row(r).detail;
        return rows;
    }
    static QString Cell(const QTableWidget* table, int row, int column) {
        const QTableWidgetItem* item = table->item(row, column);
        return item ? item->text() : QString();
    }
    // Requests on page "Promet" marked as sent by this program, with this header.
    int SentRequests(int header) {
        traffic->tick();
        TrafficModel& model = traffic->model();
        int count = 0;
        for (int r = 0; r < model.rowCount(); ++r) {
            const auto text = [&](traffic::Column c) {
                return model.data(model.index(r, static_cast<int>(c)), Qt::DisplayRole).toString();
            };
            if (text(traffic::Column::Sent) == "sent" &&
                text(traffic::Column::Header).startsWith(QString::number(header) + " "))
                ++count;
        }
        return count;
    }

    // The last row on page "Promet", for failure messages.
    std::string LastRow() {
        TrafficModel& model = traffic->model();
        const int r = model.rowCount() - 1;
        QString text;
        for (int c = 0; c < static_cast<int>(traffic::Column::Count); ++c)
            text += model.data(model.index(r, c), Qt::DisplayRole).toString() + " | ";
        return text.toStdString();
    }

    std::string control;
    TrafficPage* traffic = nullptr;
    DevicesPage* page = nullptr;
};

TEST_F(DevicesOnVbus, ACoinDroppedShowsInTheListAndTheTotals) {
    Start("coin");
    Connect(kCoins, DevicesPage::Kind::CoinAcceptor);
    CoinPanel& coin = page->coin();
    EXPECT_FALSE(Cell(coin.Coins, 2, 1).isEmpty());  // the table was read
    coin.StartStop->click();
    ASSERT_TRUE(page->session().polling());
    EXPECT_EQ(coin.StartStop->text(), "Stop");
    Control("coin 10 3");
    Control("coin 10 3");
    ASSERT_TRUE(RunUntil([&] { return coin.events.model->rowCount() >= 2; }))
        << page->Status->text().toStdString() << " / " << SentRequests(229) << " / " << LastRow();
    const QStringList events = Events(coin.events);
    EXPECT_TRUE(events[0].startsWith("coin: channel 3")) << events.join('\n').toStdString();
    EXPECT_TRUE(events[0].contains(Cell(coin.Coins, 2, 1))) << events[0].toStdString();
    // One row for the coin, one for its currency, both counting two.
    ASSERT_EQ(coin.events.Totals->rowCount(), 2);
    EXPECT_EQ(Cell(coin.events.Totals, 0, 1), "2");
    EXPECT_EQ(Cell(coin.events.Totals, 1, 1), "2");
    EXPECT_TRUE(Cell(coin.events.Totals, 1, 0).endsWith(" total"));
    coin.ClearTotals->click();
    EXPECT_EQ(coin.events.Totals->rowCount(), 0);
    // The page's polls are on page "Promet" as this program's own requests.
    EXPECT_GT(SentRequests(229), 0);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(DevicesOnVbus, UntickingAChannelWritesTheInhibitsAndItsCoinIsRejected) {
    Start("inhibit");
    Connect(kCoins, DevicesPage::Kind::CoinAcceptor);
    CoinPanel& coin = page->coin();
    QTableWidgetItem* third = coin.Coins->item(2, kEnabledColumn);
    ASSERT_TRUE(third);
    ASSERT_EQ(third->checkState(), Qt::Checked);
    third->setCheckState(Qt::Unchecked);
    ASSERT_TRUE(RunUntil([&] { return !page->session().busy(); }));
    EXPECT_EQ(SentRequests(231), 1);
    // The box shows the mask read back, not the click.
    EXPECT_EQ(coin.Coins->item(2, kEnabledColumn)->checkState(), Qt::Unchecked);
    EXPECT_EQ(coin.Coins->item(1, kEnabledColumn)->checkState(), Qt::Checked);

    coin.StartStop->click();
    Control("coin 10 3");
    ASSERT_TRUE(RunUntil([&] { return coin.events.model->rowCount() >= 1; }));
    EXPECT_TRUE(coin.events.model->row(0).failure) << Events(coin.events).join('\n').toStdString();
    EXPECT_FALSE(coin.events.model->row(0).event == "coin") << Events(coin.events).join('\n').toStdString();
    EXPECT_EQ(coin.events.Totals->rowCount(), 0);
}

TEST_F(DevicesOnVbus, ABillHeldInEscrowIsStackedByAccept) {
    Start("escrow");
    Connect(kBills, DevicesPage::Kind::BillValidator);
    BillPanel& bill = page->bill();
    ASSERT_GE(bill.Bills->rowCount(), 2);
    EXPECT_TRUE(bill.Escrow->isChecked());
    EXPECT_FALSE(bill.Accept->isEnabled());
    bill.StartStop->click();
    Control("bill 40 2");
    ASSERT_TRUE(RunUntil([&] { return bill.billHeld(); })) << Events(bill.events).join('\n').toStdString();
    EXPECT_TRUE(bill.Accept->isEnabled());
    EXPECT_TRUE(bill.EscrowBill->text().contains(Cell(bill.Bills, 1, 1)))
        << bill.EscrowBill->text().toStdString();
    EXPECT_EQ(bill.events.Totals->rowCount(), 0);  // held, not yet credited

    bill.Accept->click();
    ASSERT_TRUE(RunUntil([&] { return bill.events.Totals->rowCount() > 0; }))
        << Events(bill.events).join('\n').toStdString();
    EXPECT_FALSE(bill.billHeld());
    EXPECT_TRUE(Events(bill.events)[0].startsWith("bill: type 2"))
        << Events(bill.events).join('\n').toStdString();
    EXPECT_EQ(Cell(bill.events.Totals, 0, 1), "1");
    EXPECT_EQ(SentRequests(154), 1);
}

TEST_F(DevicesOnVbus, PayingFiveFromAStockOfThreePaysThreeAndShowsTwoUnpaid) {
    Start("payout");
    Control("stock 3 3");
    Connect(kHopper, DevicesPage::Kind::Hopper);
    HopperPanel& hopper = page->hopper();
    EXPECT_FALSE(hopper.Coin->text().isEmpty());
    hopper.Count->setValue(5);
    hopper.Pay->click();
    ASSERT_TRUE(RunUntil([&] { return hopper.job() && hopper.job()->done(); }, 30000))
        << page->Status->text().toStdString();
    EXPECT_EQ(hopper.Progress->maximum(), 5);
    EXPECT_EQ(hopper.Progress->value(), 3);
    EXPECT_EQ(hopper.Unpaid->text(), "2 unpaid");
    EXPECT_TRUE(page->Status->text().contains("3 of 5 paid")) << page->Status->text().toStdString();
    EXPECT_FALSE(page->session().polling());
    EXPECT_EQ(SentRequests(167), 1);
}

TEST_F(DevicesOnVbus, TheBusDyingWhilePollingStopsPollingWithThatSaidAndTheWindowStaysUsable) {
    Start("killed");
    Connect(kCoins, DevicesPage::Kind::CoinAcceptor);
    page->coin().StartStop->click();
    ASSERT_TRUE(page->session().polling());
    EXPECT_EQ(bus->stop(SIGKILL), -1);
    bus.reset();
    ASSERT_TRUE(RunUntil([&] { return !page->session().polling(); }, 60000));
    // The line notices the port gone, or five polls fail in a row: either way it is said.
    const QString status = page->Status->text();
    EXPECT_TRUE(status.startsWith("Polling stopped: ")) << status.toStdString();
    EXPECT_EQ(page->coin().StartStop->text(), "Start");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();  // no dialog per poll

    // Still usable: "Start" tries again and says why it stops.
    page->Status->clear();
    page->coin().StartStop->click();
    ASSERT_TRUE(RunUntil([&] { return !page->session().polling(); }, 60000));
    EXPECT_TRUE(page->Status->text().startsWith("Polling stopped: ")) << page->Status->text().toStdString();
    page->Address->setText(QStringLiteral("10"));
    page->Connect->click();
    EXPECT_FALSE(page->Status->text().isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

}  // namespace
