// The console page against cctalk-vbus as a real process on a real pseudo-terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/Form1.h"
#include "serial/SerialPortLine.h"
#include "tests/support/WindowOnVbus.h"
#include "vbus/VbusProcess.h"
#include "vbus/devices/DeviceKinds.h"
#include "widgets/CcTalkPage.h"
#include "widgets/ValueListEditor.h"

namespace {

constexpr unsigned kSeed = 1;
constexpr std::uint8_t kMemoryAddress = 2;

class ConsoleOnVbus : public WindowOnVbus {
protected:
    void SetUp() override {
        StartWindowOnBus("console", {"--no-pace", "--quiet", "--seed", std::to_string(kSeed)});
    }

    CcTalkPage& page() { return form->ccTalkPage(); }
    void Run(const char* entry) {
        const auto items = page().ListBox1->findItems(QString::fromLatin1(entry), Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        page().ListBox1->setCurrentItem(items.first());
        page().Naredi->click();
    }
};

TEST_F(ConsoleOnVbus, ManufacturerOfTheMemoryModule) {
    const auto twin = vbus::MakeDevice("memory", kMemoryAddress, kSeed + kMemoryAddress);
    ASSERT_EQ(page().adresa->text(), QString::number(kMemoryAddress));
    Run("246 Request Manufacturer ID");
    ASSERT_FALSE(twin->identity().manufacturer.empty());
    EXPECT_EQ(page().Iz_Podatci->text(), QString::fromStdString(twin->identity().manufacturer));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ConsoleOnVbus, WrittenBlockReadsBack) {
    ValueListEditor* toWrite = page().ValueListEditor2;
    ValueListEditor* read = page().ValueListEditor1;
    for (int a = 1000; a <= 1252; ++a)
        toWrite->setValueOf(QString::number(a), QString::number((a * 37) % 256));
    page().MemUpisOd->setText(QStringLiteral("1000"));
    page().MemUpisDo->setText(QStringLiteral("1252"));
    Run("214 WriteDataBlock");
    ASSERT_EQ(page().Iz_Podatci->text(), QStringLiteral("//  ACK"));

    page().MemCitOd->setText(QStringLiteral("1000"));
    page().MemCitDo->setText(QStringLiteral("1252"));
    Run("215 ReadDataBlock");
    ASSERT_EQ(page().Iz_Podatci->text(), QStringLiteral("//  ACK"));
    for (int a = 999; a <= 1253; ++a) {
        const QString key = QString::number(a);
        const QString expected = (a < 1000 || a > 1252) ? QStringLiteral("0") : toWrite->valueOf(key);
        EXPECT_EQ(read->valueOf(key), expected) << a;
    }
    EXPECT_TRUE(errors.isEmpty());
}

}  // namespace
