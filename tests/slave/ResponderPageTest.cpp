// The simple-poll responder on page "Provjera": its loop on the window with a fake line.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "widgets/Pages.h"
#include "slave/SimplePollResponder.h"
#include "tests/slave/SlavePageFixture.h"

namespace {

class ResponderPage : public SlavePage {
protected:
    ProvjeraPage& page() { return form.provjeraPage(); }
    void run(const std::function<void(int)>& inside) {
        RunLoop([this] { page().Button1->click(); }, inside, [this] { page().CheckBox1->setChecked(true); });
    }
};

TEST_F(ResponderPage, AnswersAPollAndEndsInThePassTheBoxIsTicked) {
    page().CheckBox1->setChecked(true);  // left ticked from an earlier run: the press unticks it
    int tickedAt = -1;
    bool posted = false;
    run([&](int call) {
        if (call == 0) {
            line->deliver({100, 0, 1, 254, 157});
            // Queued calls are window events too; they must get through while the loop runs.
            QMetaObject::invokeMethod(
                &form, [&] { posted = true; }, Qt::QueuedConnection);
        }
        if (tickedAt < 0 && line->sent().size() >= 5 && line->pendingRx() == 0) {
            page().CheckBox1->setChecked(true);
            tickedAt = call;
        }
    });
    EXPECT_EQ(line->sent(), (Bytes{1, 0, 100, 0, 155}));  // its echo came back and got no answer
    EXPECT_TRUE(posted);
    ASSERT_GE(tickedAt, 0);
    EXPECT_EQ(calls, tickedAt + 1);  // no pass after the one in which the box was ticked
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ResponderPage, ClosingTheWindowEndsTheLoop) {
    run([&](int call) {
        if (call == 0) form.close();
    });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(page().CheckBox1->isChecked());
    // A press that comes after the close starts nothing that could keep the program alive.
    run([&](int) {});
    EXPECT_EQ(calls, 0);
}

TEST_F(ResponderPage, AnAddressThatIsNoNumberEndsTheLoopWithTheReport) {
    page().locadr->setText(QStringLiteral("1OO"));
    run([&](int call) {
        if (call == 0) line->deliver({100});
    });
    EXPECT_EQ(errors, QStringList{QStringLiteral("'1OO' is not a valid integer value")});
    EXPECT_TRUE(line->sent().empty());
}

// The address matched when the frame began; by the time the frame is whole the text is no number.
TEST_F(ResponderPage, AnAddressSpoiltMidFrameStopsTheReplyAtTheAddressByte) {
    run([&](int call) {
        if (call == 0) line->deliver({100, 0, 1});
        if (call == 8) {
            page().locadr->setText(QStringLiteral("x"));
            line->deliver({254, 157});
        }
    });
    EXPECT_EQ(line->sent(), (Bytes{1, 0}));
    EXPECT_EQ(errors, QStringList{QStringLiteral("'x' is not a valid integer value")});
}

TEST_F(ResponderPage, APressWhileRunningStartsAfreshWithoutNesting) {
    bool pressReturned = false, nested = false;
    int readPosAfterPress = 0;
    run([&](int call) {
        if (call == 0) {
            line->deliver({7, 0});  // half a frame, forgotten by the second press
            page().locadr->setText(QStringLiteral("7"));
        }
        if (call == 10) {
            page().Button1->click();
            pressReturned = true;
            readPosAfterPress = form.state().RxReadPos;
            line->deliver({7, 0, 1, 254, 250});
        }
        if (call > 10 && !pressReturned) nested = true;
        if (call > 10 && line->sent().size() >= 5 && line->pendingRx() == 0)
            page().CheckBox1->setChecked(true);
    });
    EXPECT_FALSE(nested);
    EXPECT_EQ(readPosAfterPress, 1);
    EXPECT_EQ(line->sent(), (Bytes{1, 0, 7, 0, 248}));
}

}  // namespace
