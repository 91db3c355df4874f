// The service part of page "Uredjaji" on the fake line, with the virtual bus's models in process:
// an address change verified before the page reconnects there, and a sorter path edited in the coin
// table, written and shown as the device reads it back.
#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>

#include "cctalk/LinkObserver.h"
#include "devices/page/CoinPanel.h"
#include "devices/page/DeviceSession.h"
#include "devices/page/DevicesPage.h"
#include "devices/page/ServicePanel.h"
#include "tests/console/ConsolePageFixture.h"
#include "vbus/Bus.h"
#include "vbus/devices/DeviceKinds.h"

namespace {

constexpr int kPathColumn = ServicePanel::kPathColumn;

class ServicePanelOnFakeLine : public ConsolePage {
protected:
    ServicePanelOnFakeLine() {
        vbus::AddDefaultDevices(bus, 1, vbus::DeviceSettings{});
        answer = [this](const Bytes& frame) {
            Bytes reply = instead ? instead(frame) : Bytes{};
            return reply.empty() ? bus.answer(frame, line->nowMs()) : reply;
        };
        page = &form->addDevicesPage();
        form->show();
        form->pages()->setCurrentWidget(page->page);
        page->page->findChild<QGroupBox*>(QStringLiteral("ServiceBox"))->setChecked(true);
    }
    DeviceSession& session() { return page->session(); }
    ServicePanel& service() { return page->service(); }
    void Drain() {
        for (int n = 0; n < 400 && session().busy(); ++n) session().tick();
        ASSERT_FALSE(session().busy());
    }
    void Connect(int address) {
        page->Address->setText(QString::number(address));
        page->Connect->click();
        Drain();
    }
    int Sent(std::uint8_t address, std::uint8_t header) const {
        int count = 0;
        for (const Bytes& r : requests) count += r.size() > 3 && r[0] == address && r[3] == header;
        return count;
    }
    // Types text into a path cell as a user does: the editor opened, the text, Enter.
    void EditPath(int channel, const QString& text) {
        QTableWidget* coins = page->coin().Coins;
        QTableWidgetItem* item = coins->item(channel - 1, kPathColumn);
        ASSERT_TRUE(item);
        ASSERT_TRUE(item->flags() & Qt::ItemIsEditable);
        coins->setCurrentItem(item);
        coins->editItem(item);
        QLineEdit* editor = nullptr;
        for (QLineEdit* open : coins->viewport()->findChildren<QLineEdit*>())
            if (open->isVisible()) editor = open;
        ASSERT_TRUE(editor);
        editor->setText(text);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(editor, &enter);
        QCoreApplication::processEvents();  // the view commits an editor's data from its event loop
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Drain();
    }

    vbus::Bus bus;
    std::function<Bytes(const Bytes&)> instead;  // a reply in the bus's place, when not empty
    DevicesPage* page = nullptr;
};

TEST_F(ServicePanelOnFakeLine, AVerifiedAddressChangeReconnectsAtTheNewAddress) {
    Connect(10);
    ASSERT_EQ(page->kind(), DevicesPage::Kind::CoinAcceptor);
    service().NewAddress->setText(QStringLiteral("20"));
    service().ChangeAddress->click();
    Drain();
    EXPECT_EQ(service().Result->text(), "Moved from 10 to 20: a simple poll answers at 20 and 10 is silent");
    EXPECT_EQ(page->Address->text(), "20");
    EXPECT_EQ(page->kind(), DevicesPage::Kind::CoinAcceptor);
    EXPECT_GE(Sent(20, 245), 1);  // connected again, at the new address
    EXPECT_TRUE(page->coin().Coins->item(0, kPathColumn)->flags() & Qt::ItemIsEditable);
}

TEST_F(ServicePanelOnFakeLine, AnAddressRefusedOrNotVerifiedLeavesThePageWhereItWas) {
    struct Case {
        const char* to;
        bool ackWithoutMoving;  // a device that ACKs 251 and stays where it was
        const char* result;
        int changes;  // 251 frames sent
    };
    const Case cases[] = {
        {"1", false, "The new address is a number 2..255", 0},
        {"256", false, "The new address is a number 2..255", 0},
        {"30", true, "Address change to 30 not verified: nothing answers at 30; a device still answers at 10",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        instead = nullptr;
        Connect(10);
        requests.clear();
        if (c.ackWithoutMoving)
            instead = [](const Bytes& frame) {
                return frame.size() > 3 && frame[0] == 10 && frame[3] == 251 ? DeviceReply(10) : Bytes{};
            };
        service().NewAddress->setText(QString::fromLatin1(c.to));
        service().ChangeAddress->click();
        Drain();
        EXPECT_EQ(service().Result->text(), c.result);
        EXPECT_EQ(Sent(10, 251), c.changes);
        EXPECT_EQ(page->Address->text(), "10");
    }
}

TEST_F(ServicePanelOnFakeLine, AnEditedPathIsWrittenAndShownAsReadBack) {
    Connect(10);
    EditPath(2, QStringLiteral("5"));
    EXPECT_EQ(service().Result->text(), "Channel 2: path 5 written and read back");
    EXPECT_EQ(page->coin().Coins->item(1, kPathColumn)->text(), "5");
    ASSERT_EQ(Sent(10, 210), 1);

    // A path outside 1..8 is refused in words, nothing sent.
    EditPath(3, QStringLiteral("9"));
    EXPECT_EQ(service().Result->text(), "Channel 3: a path is a number 1..8");
    EXPECT_EQ(Sent(10, 210), 1);

    // A device that ACKs the write and keeps its old path: both values, and the cell shows the device's.
    instead = [](const Bytes& frame) {
        return frame.size() > 3 && frame[0] == 10 && frame[3] == 210 ? DeviceReply(10) : Bytes{};
    };
    EditPath(2, QStringLiteral("7"));
    EXPECT_EQ(service().Result->text(), "Channel 2: path 7 written, 5 read back");
    EXPECT_EQ(page->coin().Coins->item(1, kPathColumn)->text(), "5");
}

TEST_F(ServicePanelOnFakeLine, ATeachShowsItsProgressAndAbortLeavesTheDeviceAnswering) {
    Connect(10);
    requests.clear();
    service().TeachChannel->setValue(12);
    service().Teach->click();
    Drain();  // teach mode, then the first status read
    EXPECT_EQ(service().TeachProgress->text(), "Teaching channel 12: 0 taught");
    EXPECT_FALSE(service().Teach->isEnabled());
    ASSERT_TRUE(service().AbortTeach->isEnabled());
    service().AbortTeach->click();
    // The next status read comes from the panel's timer, made due at once.
    auto* timer = service().panel->findChild<QTimer*>();
    ASSERT_TRUE(timer && timer->isActive());
    timer->start(0);
    for (int n = 0; n < 20 && !service().Teach->isEnabled(); ++n) {
        QCoreApplication::processEvents();
        Drain();
    }
    EXPECT_EQ(Sent(10, 202), 1);
    int aborts = 0;
    for (const Bytes& r : requests) aborts += r.size() > 5 && r[0] == 10 && r[3] == 201 && r[4] == 1;
    EXPECT_EQ(aborts, 1);
    EXPECT_EQ(service().TeachProgress->text(), "Teach of channel 12 aborted after 0 coins: its ID is ......");
    EXPECT_TRUE(service().Teach->isEnabled());
    EXPECT_FALSE(service().AbortTeach->isEnabled());
}

// Records what the link tells its observer, as the traffic page hears it.
class Heard : public cctalk::LinkObserver {
public:
    void sent(const std::uint8_t* bytes, std::size_t count) override {
        all.insert(all.end(), bytes, bytes + count);
    }
    void received(std::uint8_t byte) override { all.push_back(byte); }
    void transactionEnded(std::uint16_t) override {}
    void heard(const std::uint8_t* bytes, std::size_t count) override {
        all.insert(all.end(), bytes, bytes + count);
    }
    Bytes all;
};

TEST_F(ServicePanelOnFakeLine, AnEnteredPinReachesTheDeviceButNeverTheTrafficOrTheField) {
    Connect(10);
    requests.clear();
    Heard heard;
    cctalk::Link& link = session().link();
    cctalk::LinkObserver* traffic = link.observer;
    link.observer = &heard;
    service().Pin->setText(QStringLiteral("305419896"));  // 0x12345678
    service().EnterPin->click();
    EXPECT_EQ(service().Pin->text(), "");
    Drain();
    link.observer = traffic;
    EXPECT_EQ(service().Result->text(),
              "PIN entered: acknowledged (protected commands answer only after the right one)");
    ASSERT_EQ(Sent(10, 218), 1);
    const Bytes onTheWire = {10, 4, 1, 218, 0x78, 0x56, 0x34, 0x12};
    EXPECT_TRUE(std::search(requests.back().begin(), requests.back().end(), onTheWire.begin(),
                            onTheWire.end()) != requests.back().end());
    // The request and its echo as zeros, each sealed again; then the device's ACK.
    Bytes masked = {10, 4, 1, 218, 0, 0, 0, 0, 0};
    masked.back() = static_cast<std::uint8_t>(0 - (10 + 4 + 1 + 218));
    Bytes expected = masked;
    expected.insert(expected.end(), masked.begin(), masked.end());
    const Bytes ack = DeviceReply(10);
    expected.insert(expected.end(), ack.begin(), ack.end());
    EXPECT_EQ(heard.all, expected);
}

}  // namespace
