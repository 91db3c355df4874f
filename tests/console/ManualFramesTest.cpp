#include <QPlainTextEdit>

#include "widgets/RadioGroup.h"
#include "widgets/SharedState.h"
#include "tests/console/ConsolePageFixture.h"

class ManualFramePage : public ConsolePage {
protected:
    void Compose(int slot, const char* destination, const char* header, const char* data) {
        page().RadioGroup1->setItemIndex(slot);
        page().Edit7->setText(QString::fromLatin1(destination));
        page().Edit8->setText(QString::fromLatin1(header));
        page().CCR_podatci->setPlainText(QString::fromLatin1(data));
        page().Button27->click();
    }
    void Show(int slot) {
        page().RadioGroup1->setItemIndex(slot);
        emit page().RadioGroup1->clicked(slot);
    }
    std::vector<QString> Shown() {
        return {page().Edit7->text(), page().Edit8->text(), page().CCR_podatci->toPlainText()};
    }
};

TEST_F(ManualFramePage, ComposeShowSend) {
    AnswerWith({});
    Compose(0, "2", "254", "");
    Compose(1, "40", "214", "0,16,300,7,");
    Show(2);  // never composed
    EXPECT_EQ(Shown(), (std::vector<QString>{"0", "0", ""}));
    Show(0);
    Show(1);
    EXPECT_EQ(Shown(), (std::vector<QString>{"40", "214", "0,16,44,7"}));

    page().adresa->setText(QStringLiteral("99"));  // plays no part: the frame has its own address
    page().Iz_Podatci->setText(QStringLiteral("before"));
    Show(0);
    Run(QStringLiteral("100 Rucno poslana komanda"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], (Bytes{2, 0, 1, 254, 255}));
    EXPECT_EQ(line->sent().size(), 5u);
    EXPECT_EQ(result(), QStringLiteral("before"));

    Show(1);
    form->console().ExecuteCommand(100);
    EXPECT_EQ(requests.back(), (Bytes{40, 4, 1, 214, 0, 16, 44, 7, 186}));
    line->clearSent();
    Show(2);
    form->console().ExecuteCommand(100);  // an empty slot sends nothing at all
    page().RadioGroup1->setItemIndex(-1);
    form->console().ExecuteCommand(100);
    EXPECT_TRUE(line->sent().empty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ManualFramePage, RejectedTextsAndTooManyValues) {
    Compose(0, "3", "100", "9,9,9");
    const cctalk::TCcFrame stored = form->state().ManualFrames[0];

    Compose(0, "adresa", "254", "1");
    EXPECT_EQ(errors.last(), QStringLiteral("'adresa' is not a valid integer value"));
    Compose(0, "2", "254", "CCR_podatci");
    EXPECT_EQ(errors.last(), QStringLiteral("'CCR_podatci' is not a valid integer value"));
    Show(0);
    EXPECT_EQ(Shown(), (std::vector<QString>{"2", "254", ""}));

    Compose(0, "3", "100", "9,9,9");
    Compose(0, "2", "1", "5\n6");
    Show(0);
    EXPECT_EQ(Shown(), (std::vector<QString>{"2", "1", ""}));

    Compose(0, "3", "100", "9,9,9");
    QByteArray values = "1";
    for (int i = 0; i < 251; ++i) values += ",1";
    Compose(0, "4", "4", values.constData());
    EXPECT_EQ(errors.size(), 4);
    const cctalk::TCcFrame& slot = form->state().ManualFrames[0];
    EXPECT_EQ(slot.Count, stored.Count);
    EXPECT_TRUE(std::equal(slot.Bytes.begin(), slot.Bytes.begin() + slot.Count, stored.Bytes.begin()));

    page().RadioGroup1->setItemIndex(-1);
    Compose(-1, "x", "y", "z");  // no item chosen: nothing happens
    EXPECT_EQ(errors.size(), 4);
}

TEST_F(ManualFramePage, AHugePastedFieldIsReportedByItsStart) {
    const QByteArray field = "7" + QByteArray(100'000, 'x');
    Compose(0, "2", "254", field.constData());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("'7xxx")));
    EXPECT_TRUE(errors[0].endsWith(QStringLiteral("...' is not a valid integer value")));
    EXPECT_LT(errors[0].size(), 300);
    Show(0);
    EXPECT_EQ(Shown(), (std::vector<QString>{"2", "254", ""}));
}
