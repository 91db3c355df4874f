// Page "Uredjaji" in the window on the fake line, its devices the virtual bus's own models run in
// process on the line's virtual clock: connecting picks the panel for the device's kind, coins
// counted, an inhibit and the master inhibit written and read back, bills in escrow routed by the
// automatic choice, a payout counted up, stopped or cut short, a silent device stopping the polls
// in words, malformed buffers and a device that restarts as another kind, and every control named
// for screen readers.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>

#include "cctalk/Crc16.h"
#include "cctalk/PacketCipher.h"
#include "devices/page/BillPanel.h"
#include "devices/page/CoinPanel.h"
#include "devices/page/DeviceSession.h"
#include "devices/page/DevicesPage.h"
#include "devices/page/HopperPanel.h"
#include "tests/console/ConsolePageFixture.h"
#include "vbus/Bus.h"
#include "vbus/Control.h"
#include "vbus/devices/DeviceKinds.h"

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

    void Control(const std::string& command) {
        ASSERT_EQ(vbus::RunControlLine(bus, command, line->nowMs()), "ok");
    }
    // Every frame answered by the bus, except those `instead` answers (a non-empty reply).
    void AnswerBusUnless(std::function<Bytes(const Bytes&)> instead) {
        answer = [this, instead](const Bytes& frame) {
            Bytes reply = instead(frame);
            return reply.empty() ? bus.answer(frame, line->nowMs()) : reply;
        };
    }
    static bool Is(const Bytes& frame, std::uint8_t address, std::uint8_t header) {
        return frame.size() > 3 && frame[0] == address && frame[3] == header;
    }
    // Ticks with the line's clock moving on, until done or n ticks.
    void TickUntil(const std::function<bool()>& done, double stepMs = 50, int n = 200) {
        for (int i = 0; i < n && !done(); ++i) {
            line->advanceMs(stepMs);
            session().tick();
        }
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
    // Each row: "channel N  ID  AMOUNT CURRENCY  path P", its ID the one the coin table shows for N.
    double sum = 0;
    for (int r = 0; r < 3; ++r) {
        const QStringList parts = coin.events.model->row(r).detail.split(QStringLiteral("  "));
        ASSERT_EQ(parts.size(), 4) << coin.events.model->row(r).detail.toStdString();
        const int channel = parts[0].mid(8).toInt();
        EXPECT_EQ(coin.events.model->row(r).event, "coin");
        EXPECT_EQ(parts[1], Cell(coin.Coins, channel - 1, 1));
        ASSERT_TRUE(parts[2].endsWith(QStringLiteral(" EUR"))) << parts[2].toStdString();
        EXPECT_EQ(parts[2], Cell(coin.Coins, channel - 1, 2));
        sum += parts[2].chopped(4).toDouble();
    }
    const int rows = coin.events.Totals->rowCount();
    ASSERT_GE(rows, 2);  // one row per coin, then one for the currency
    EXPECT_EQ(Cell(coin.events.Totals, rows - 1, 0), "EUR total");
    EXPECT_EQ(Cell(coin.events.Totals, rows - 1, 1), "3");
    EXPECT_EQ(Cell(coin.events.Totals, rows - 1, 2), "EUR " + QString::number(sum, 'f', 2));
    coin.ClearTotals->click();
    EXPECT_EQ(coin.events.Totals->rowCount(), 0);
    coin.StartStop->click();
    EXPECT_FALSE(session().polling());
    EXPECT_EQ(coin.StartStop->text(), "Start");
}

// At the window's opening size nothing of the page is cut: every column of the coin and bill tables
// (the coin table's "Path" last) and the totals' currency row stand in view without scrolling, and
// the payout's progress shows nothing before a payout is asked for.
TEST_F(DevicesPageOnFakeLine, AtTheOpeningSizeTablesAndTotalsAreWholeAndProgressIsEmpty) {
    form->show();
    form->pages()->setCurrentWidget(page->page);
    const auto wholeWidth = [](QTableWidget* table) {
        QCoreApplication::processEvents();
        EXPECT_LE(table->horizontalHeader()->length(), table->viewport()->width())
            << table->objectName().toStdString();
        const QFontMetrics metrics(table->horizontalHeader()->font());
        for (int c = 0; c < table->columnCount(); ++c)
            EXPECT_GE(table->columnWidth(c),
                      metrics.horizontalAdvance(table->horizontalHeaderItem(c)->text()))
                << table->horizontalHeaderItem(c)->text().toStdString();
    };
    Connect(10);
    CoinPanel& coin = page->coin();
    wholeWidth(coin.Coins);
    coin.StartStop->click();
    session().tick();
    for (int channel = 1; channel <= 8; ++channel) {
        Control("coin 10 " + std::to_string(channel));
        line->advanceMs(50);
        session().tick();
    }
    coin.StartStop->click();
    QCoreApplication::processEvents();
    QTableWidget* totals = coin.events.Totals;
    ASSERT_GE(totals->rowCount(), 9);  // eight coins and the currency
    EXPECT_EQ(Cell(totals, totals->rowCount() - 1, 0), "EUR total");
    const QRect last = totals->visualItemRect(totals->item(totals->rowCount() - 1, 0));
    EXPECT_GE(last.top(), 0);
    EXPECT_LE(last.bottom(), totals->viewport()->height());
    EXPECT_GE(coin.events.Events->viewport()->height(), 5 * 18);

    Connect(40);
    wholeWidth(page->bill().Bills);

    Connect(3);
    HopperPanel& hopper = page->hopper();
    EXPECT_EQ(hopper.Progress->text(), "");
    hopper.Count->setValue(2);
    hopper.Pay->click();
    EXPECT_EQ(hopper.Progress->text(), "0 of 2 paid");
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
    EXPECT_EQ(hopper.Coin->text(), "EU100A  1.00 EUR");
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

TEST_F(DevicesPageOnFakeLine, MalformedBuffersAreListedInWordsAndPollingGoesOn) {
    Connect(10);
    CoinPanel& coin = page->coin();
    coin.StartStop->click();
    // From the counter 0 that "Connect" read: a cut reply, three new events one of which names
    // channel 17, then a counter that went back.
    const struct {
        const char* what;
        Bytes data;
        int coins;  // coin rows the reply adds
    } cases[] = {
        {"short", {1, 2}, 0},
        {"channel 17", {3, 17, 0, 1, 0, 2, 0, 0, 0, 0, 0}, 2},
        {"backwards", {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    };
    Bytes data;
    AnswerBusUnless([&](const Bytes& frame) { return Is(frame, 10, 229) ? DeviceReply(10, data) : Bytes{}; });
    int rows = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        data = c.data;
        session().tick();
        ASSERT_EQ(coin.events.model->rowCount(), rows + c.coins + 1);
        rows = coin.events.model->rowCount();
        EXPECT_EQ(coin.events.model->row(0).event, "malformed");
        EXPECT_TRUE(coin.events.model->row(0).failure);
        EXPECT_FALSE(coin.events.model->row(0).detail.isEmpty());
        for (int r = 1; r <= c.coins; ++r) EXPECT_EQ(coin.events.model->row(r).event, "coin");
        EXPECT_TRUE(session().polling());
        EXPECT_EQ(session().failuresInARow(), 0);
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(DevicesPageOnFakeLine, ADeviceThatRestartsIsReadAgainAndOneThatComesBackAsAnotherKindStopsThePolls) {
    Connect(10);
    CoinPanel& coin = page->coin();
    coin.StartStop->click();
    // A coin first: a counter back at 0 says a restart only after it was not 0.
    const auto coinThenReset = [&] {
        line->advanceMs(1000);
        session().tick();
        Control("reset 10");
        session().tick();
    };
    // The same kind again: its inhibits are read anew and polling goes on.
    const std::size_t maskReads = Sent(230).size();
    coinThenReset();
    ASSERT_GE(coin.events.model->rowCount(), 2);
    EXPECT_EQ(coin.events.model->row(0).event, "reset");
    EXPECT_EQ(coin.events.model->row(1).event, "coin");
    Drain();
    EXPECT_EQ(Sent(230).size(), maskReads + 1);
    EXPECT_EQ(page->Status->text(), "The device restarted: inhibits read again");
    EXPECT_TRUE(session().polling());

    // Back as a hopper: said, and no more polls of a buffer it does not have.
    AnswerBusUnless([](const Bytes& frame) {
        const std::string payout = "Payout";
        return Is(frame, 10, 245) ? DeviceReply(10, Bytes(payout.begin(), payout.end())) : Bytes{};
    });
    coinThenReset();
    Drain();
    EXPECT_FALSE(session().polling());
    EXPECT_EQ(page->Status->text(),
              "Polling stopped: address 10 restarted as a Payout; \"Connect\" reads it anew");
    EXPECT_EQ(coin.StartStop->text(), "Start");
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(DevicesPageOnFakeLine, TheMasterInhibitBoxWritesAndShowsWhatTheDeviceReadsBack) {
    Connect(10);
    CoinPanel& coin = page->coin();
    ASSERT_FALSE(coin.MasterInhibit->isChecked());
    for (const bool inhibit : {true, false}) {
        SCOPED_TRACE(inhibit);
        requests.clear();
        coin.MasterInhibit->click();
        Drain();
        const auto writes = Sent(228);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(DataOf(writes[0]), (Bytes{static_cast<std::uint8_t>(inhibit ? 0 : 1)}));
        EXPECT_EQ(Sent(227).size(), 1u);
        EXPECT_EQ(coin.MasterInhibit->isChecked(), inhibit);
    }
    // A device that refuses: said, and the box shows what it reads back, not the click.
    AnswerBusUnless([](const Bytes& frame) { return Is(frame, 10, 228) ? DeviceReply(10, {}, 5) : Bytes{}; });
    coin.MasterInhibit->click();
    Drain();
    EXPECT_EQ(page->Status->text(), "Master inhibit not set: refused (NAK)");
    EXPECT_FALSE(coin.MasterInhibit->isChecked());
}

TEST_F(DevicesPageOnFakeLine, TheAutomaticEscrowChoiceRoutesEachHeldBill) {
    Connect(40);
    BillPanel& bill = page->bill();
    // The bill table's values as money, through the validator's scaling for the euro.
    EXPECT_EQ(Cell(bill.Bills, 0, 2), "5.00 EUR");
    ASSERT_TRUE(bill.Escrow->isChecked());
    bill.StartStop->click();
    const struct {
        BillPanel::Choice choice;
        std::optional<std::uint8_t> route;  // what 154 carries; none for "ask"
        const char* status;
    } cases[] = {
        {BillPanel::Choice::Accept, 1, "Accept: done"},
        {BillPanel::Choice::Return, 0, "Return: done"},
        {BillPanel::Choice::Ask, std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.choice));
        bill.EscrowChoice->setCurrentIndex(static_cast<int>(c.choice));
        requests.clear();
        Control("bill 40 2");
        TickUntil([&] { return bill.billHeld() || !Sent(154).empty(); });
        Drain();
        const auto routes = Sent(154);
        if (!c.route) {
            EXPECT_TRUE(routes.empty());
            EXPECT_TRUE(bill.billHeld());
            EXPECT_TRUE(bill.Accept->isEnabled());
            continue;
        }
        ASSERT_EQ(routes.size(), 1u);
        EXPECT_EQ(DataOf(routes[0]), (Bytes{*c.route}));
        EXPECT_EQ(page->Status->text(), c.status);
        EXPECT_FALSE(bill.billHeld());
        EXPECT_FALSE(bill.Accept->isEnabled());
        // Let the device finish with the bill before the next one.
        TickUntil([] { return false; }, 100, 20);
    }
    // The accepted bill was counted, the returned one was not.
    const int rows = bill.events.Totals->rowCount();
    ASSERT_GE(rows, 1);
    EXPECT_EQ(Cell(bill.events.Totals, rows - 1, 1), "1");
}

TEST_F(DevicesPageOnFakeLine, EmergencyStopEndsAPayoutWithWhatWasPaid) {
    Connect(3);
    HopperPanel& hopper = page->hopper();
    hopper.Count->setValue(20);
    hopper.Pay->click();
    // A few coins out (100 ms each), then the button.
    TickUntil([&] { return hopper.job()->report().paid >= 3; });
    ASSERT_GE(hopper.job()->report().paid, 3);
    hopper.EmergencyStop->click();
    TickUntil([&] { return hopper.job()->done(); });
    ASSERT_TRUE(hopper.job()->done());
    EXPECT_EQ(Sent(172).size(), 1u);
    const auto& report = hopper.job()->report();
    EXPECT_LT(report.paid, 20);
    EXPECT_EQ(hopper.Progress->value(), report.paid);
    EXPECT_EQ(page->Status->text(), QStringLiteral("Payout ended: %1 of 20 paid, %2 unpaid (interrupted)")
                                        .arg(report.paid)
                                        .arg(report.unpaid));
    EXPECT_FALSE(session().polling());
    // No payout under way: the button still sends the stop, and the answer is said.
    requests.clear();
    hopper.EmergencyStop->click();
    Drain();
    EXPECT_EQ(Sent(172).size(), 1u);
    EXPECT_TRUE(page->Status->text().startsWith("Emergency stop: ")) << page->Status->text().toStdString();
}

TEST_F(DevicesPageOnFakeLine, APayoutCutShortByTheLinkKeepsWhatIsKnownPaidAndTheRestUnknown) {
    const struct {
        const char* what;
        std::function<void()> lose;
        const char* status;
    } cases[] = {
        {"silent", [this] { answer = nullptr; },
         "Polling stopped: 5 polls failed in a row (no reply); \"Start\" resumes"},
        {"port gone", [this] { line->close(); }, "Polling stopped: the port was closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!line->isOpen()) {
            ASSERT_TRUE(line->open());
        }
        answer = [this](const Bytes& frame) { return bus.answer(frame, line->nowMs()); };
        Connect(3);
        HopperPanel& hopper = page->hopper();
        hopper.Count->setValue(10);
        hopper.Pay->click();
        TickUntil([&] { return hopper.job()->report().paid >= 2; });
        const int paid = hopper.job()->report().paid;
        ASSERT_GE(paid, 2);
        ASSERT_LT(paid, 10);
        c.lose();
        TickUntil([&] { return !session().polling(); });
        EXPECT_FALSE(session().polling());
        EXPECT_EQ(page->Status->text(), c.status);
        EXPECT_EQ(hopper.Unpaid->text(),
                  QStringLiteral("link lost: %1 paid as far as known, %2 unknown").arg(paid).arg(10 - paid));
        EXPECT_EQ(hopper.Progress->value(), paid);
        EXPECT_TRUE(errors.isEmpty());
    }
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
    EXPECT_EQ(nextTabStop(page->Address), page->Code);
    EXPECT_EQ(nextTabStop(page->Code), page->Connect);
    EXPECT_EQ(nextTabStop(page->Connect), page->coin().Coins);
}

// The bill validator at 40 with packet encryption (CRC-16 form, code 123456): the page speaks to it
// with its code, says a wrong code in words, and refuses a code that is not six digits.
class DevicesPageWithCode : public DevicesPageOnFakeLine {
protected:
    DevicesPageWithCode() {
        vbus::DeviceModel* bill = bus.deviceAt(40);
        bill->setCrc16(true);
        bill->setPacketCode(cctalk::EncryptionCode::parse("123456").value());
    }
    void ConnectWithCode(int address, const QString& code) {
        page->Code->setText(code);
        Connect(address);
    }
    // What the device at 40 was sent, as it travelled and as it reads with code 123456.
    bool AllToFortyEnciphered() const {
        const auto code = cctalk::EncryptionCode::parse("123456").value();
        int seen = 0;
        for (const Bytes& r : requests) {
            if (r.empty() || r[0] != 40) continue;
            ++seen;
            if (cctalk::FrameCrc16Holds(r.data(), r.size() - 1)) return false;
            Bytes clear = r;
            cctalk::DecryptFrame(clear.data(), clear.size(), code);
            if (!cctalk::FrameCrc16Holds(clear.data(), clear.size() - 1)) return false;
        }
        return seen > 0;
    }
};

TEST_F(DevicesPageWithCode, TheRightCodeTalksToTheDeviceInCipherAndTheOtherDevicesStayInClear) {
    ConnectWithCode(40, QStringLiteral("123456"));
    EXPECT_EQ(page->kind(), DevicesPage::Kind::BillValidator) << page->Status->text().toStdString();
    EXPECT_TRUE(page->Identity->text().contains("VBS")) << page->Identity->text().toStdString();
    EXPECT_TRUE(page->SelfCheck->text().startsWith("Self-check: "));
    EXPECT_TRUE(AllToFortyEnciphered());
    EXPECT_EQ(page->Code->echoMode(), QLineEdit::Password);
    // Polling goes through the same cipher.
    requests.clear();
    page->bill().StartStop->click();
    ASSERT_TRUE(session().polling());
    for (int n = 0; n < 3; ++n) {
        line->advanceMs(250);
        session().tick();
    }
    EXPECT_EQ(session().failuresInARow(), 0) << page->Status->text().toStdString();
    EXPECT_TRUE(AllToFortyEnciphered());
    // The console on the same port still speaks the window's own form, in clear.
    requests.clear();
    const cctalk::TCcFrame request = cctalk::MakeRequest(10, 254, nullptr, 0);
    cctalk::TCcFrame reply;
    cctalk::Transact(form->link(), request, reply);
    EXPECT_EQ(reply.Status, cctalk::lsAck);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], (Bytes{10, 0, 1, 254, 0xF7}));
    // With the code cleared, the next device is spoken to in clear again.
    ConnectWithCode(10, QString());
    EXPECT_EQ(page->kind(), DevicesPage::Kind::CoinAcceptor) << page->Status->text().toStdString();
    // The code is on no line of the page.
    for (const QLabel* label : page->page->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains("123456")) << label->objectName().toStdString();
}

TEST_F(DevicesPageWithCode, AWrongCodeOrNoneIsSaidInWords) {
    ConnectWithCode(40, QStringLiteral("654321"));
    EXPECT_EQ(page->kind(), DevicesPage::Kind::None);
    EXPECT_EQ(page->Status->text(), "Address 40: no valid reply: a wrong encryption code?");
    // Without a code the encrypted device is met as a silent one, not with the code's words.
    ConnectWithCode(40, QString());
    EXPECT_EQ(page->kind(), DevicesPage::Kind::None);
    EXPECT_FALSE(page->Status->text().contains("encryption code")) << page->Status->text().toStdString();
}

TEST_F(DevicesPageWithCode, ACodeThatIsNotSixDigitsIsRefusedBeforeAnyFrame) {
    for (const char* bad : {"12345", "12a456", "12 456", "-12345", "\u0661\u0662\u0663\u0664\u0665\u0666"}) {
        SCOPED_TRACE(bad);
        requests.clear();
        ConnectWithCode(40, QString::fromUtf8(bad));
        EXPECT_EQ(page->Status->text(),
                  "The encryption code is six digits 0-9, or empty for a device without");
        EXPECT_EQ(page->kind(), DevicesPage::Kind::None);
        EXPECT_TRUE(requests.empty());
    }
}

}  // namespace
