#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

#include "tests/app/WindowFixture.h"
#include "widgets/RadioGroup.h"
#include "widgets/Shape.h"
#include "widgets/ValueListEditor.h"

namespace {

using Startup = WindowTest;

TEST_F(Startup, WindowPagesAndCaption) {
    EXPECT_EQ(form.windowTitle(), "Vardeno 16.02.07 -- V_0.0.3.9 --             ----- ****  -----");
    EXPECT_EQ(form.windowTitle().size(), 62);
    EXPECT_EQ(form.size(), QSize(792, 535));
    EXPECT_EQ(form.minimumSize(), QSize(792, 535));
    QTabWidget* pages = control<QTabWidget>("PageControl1");
    ASSERT_EQ(pages, form.pages());
    EXPECT_EQ(pages->size(), QSize(785, 529));
    const char* const expected[][2] = {{"TabSheet1", "CCTalk"},
                                       {"TabSheet2", "Provjera"},
                                       {"TabSheet3", "CCTalk Spiun"},
                                       {"TabSheet4", "Simulator"},
                                       {"Dipsplay", "Dipsplay"}};
    ASSERT_EQ(pages->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pages->widget(i)->objectName(), expected[i][0]);
        EXPECT_EQ(pages->tabText(i), expected[i][1]);
    }
    EXPECT_EQ(pages->currentIndex(), 0);
}

// A larger window gives its room to the page control; what stands on the five pages stays put.
TEST_F(Startup, TheWindowGrowsAndTheFivePagesKeepTheirGeometry) {
    EXPECT_GT(form.maximumWidth(), 792);
    EXPECT_GT(form.maximumHeight(), 535);
    form.show();
    QList<QWidget*> fixed;
    for (int i = 0; i < form.pages()->count(); ++i)
        for (QWidget* w : form.pages()->widget(i)->findChildren<QWidget*>()) fixed << w;
    ASSERT_GT(fixed.size(), 100);
    QList<QRect> before;
    for (QWidget* w : fixed) before << w->geometry();

    form.resize(1100, 760);
    EXPECT_EQ(form.pages()->geometry(), QRect(3, 3, 1093, 754));
    for (int i = 0; i < fixed.size(); ++i)
        ASSERT_EQ(fixed[i]->geometry(), before[i]) << fixed[i]->objectName().toStdString();
    form.resize(600, 400);  // no smaller than designed
    EXPECT_EQ(form.size(), QSize(792, 535));
    EXPECT_EQ(form.pages()->size(), QSize(785, 529));
}

TEST_F(Startup, TimersExistAndAreStopped) {
    const struct {
        const char* name;
        int interval;
    } timers[] = {{"Simulacioni", 20}, {"Timer1", 10}, {"spijunski_timer", 10}, {"Timer2", 10}};
    for (const auto& t : timers) {
        QTimer* timer = control<QTimer>(t.name);
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->interval(), t.interval) << t.name;
        EXPECT_FALSE(timer->isActive()) << t.name;
        EXPECT_FALSE(timer->isSingleShot()) << t.name;
    }
    EXPECT_EQ(form.timers().spijunski_timer, control<QTimer>("spijunski_timer"));
}

TEST_F(Startup, GridsHold8192ZeroRows) {
    for (ValueListEditor* grid : {form.ccTalkPage().ValueListEditor1, form.ccTalkPage().ValueListEditor2}) {
        ASSERT_EQ(grid->rowCount(), 8192);
        for (int n = 0; n < 8192; ++n) {
            ASSERT_EQ(grid->key(n), QString::number(n));
            ASSERT_EQ(grid->value(n), "0");
        }
        EXPECT_EQ(grid->findRow("8191"), 8191);
        EXPECT_EQ(grid->findRow("8192"), -1);
    }
    EXPECT_NE(form.ccTalkPage().ValueListEditor1, form.ccTalkPage().ValueListEditor2);
}

TEST_F(Startup, PortListsWithTheDefaultRateAndNoPort) {
    QListWidget* ports = form.ccTalkPage().ListBox2;
    ASSERT_EQ(ports->count(), 11);
    EXPECT_EQ(ports->item(0)->text(), "COM1");
    EXPECT_EQ(ports->item(10)->text(), "COM11");
    EXPECT_TRUE(ports->selectedItems().isEmpty());

    QListWidget* rates = form.ccTalkPage().ListBox3;
    QStringList items;
    for (int i = 0; i < rates->count(); ++i) items << rates->item(i)->text();
    EXPECT_EQ(items, (QStringList{"Baud11", "Baud300", "Baud1200", "Baud2400", "Baud4800", "Baud9600",
                                  "Baud19200", "Baud38400", "Baud57600", "Baud115200"}));
    ASSERT_EQ(rates->selectedItems().size(), 1);
    EXPECT_EQ(rates->selectedItems().first()->text(), "Baud9600");
    EXPECT_EQ(form.state().ComPort, 0);
}

// Controls with a text of their own: what they show at start.
TEST_F(Startup, NamedControlsShowTheirDefaults) {
    const char* const texts[][2] = {
        {"Naredi", "Aktiviraj Naredbu"},
        {"adresa", "2"},
        {"Ul_Podatci", "Ul_Podatci"},
        {"Iz_Podatci", "Izlazni Podatci"},
        {"prijem", "prijem"},
        {"Opis", "Memo1"},
        {"H1", "H1"},
        {"H2", "H2"},
        {"H3", "H3"},
        {"MemCitOd", "0"},
        {"MemCitDo", "127"},
        {"MemUpisOd", "0"},
        {"MemUpisDo", "127"},
        {"Button4", "Comport activ"},
        {"BitBtn1", "BitBtn1"},
        {"Edit7", "adresa"},
        {"Edit8", "komanda"},
        {"CCR_podatci", "CCR_podatci"},
        {"Button27", "-->"},
        // Provjera
        {"kk", "simlacija"},
        {"Pauza", "0"},
        {"AdrHopper", "3"},
        {"ArdMemorija", "2"},
        {"AdrTaster", "71"},
        {"AdrSijalica", "5"},
        {"AdrZetonjera", "10"},
        {"locadr", "100"},
        {"Button1", "Button1"},
        {"CheckBox1", "CheckBox1"},
        {"Button2", "Button2"},
        // CCTalk Spiun
        {"Memo1", "Memo1\n"},
        {"Button3", "Start / stop"},
        {"Button5", "Reset"},
        // Simulator
        {"SpeedButton1", "ACTIV"},
        {"Edit1", "Tembrix"},
        {"Edit2", "Interface"},
        {"Edit3", "TB_Interface_sim"},
        {"Edit4", "1"},
        {"Edit5", "0.01"},
        // Dipsplay
        {"Button6", "posalji"},
        {"Edit6", "100"},
        {"Memo2", "Memo2"},
        {"Button7", "Cifra 1"},
        {"Button12", "Cifra 6"},
        {"Button13", "sijalice 1"},
        {"Button22", "sijalice 10"},
        {"Button23", "ugasi"},
        {"Button24", "upali"},
        {"Button25", "invertuj"},
        {"Button26", "invertuj 1 - 1"},
        {"Rotacija", "Rotacija"},
    };
    for (const auto& [name, text] : texts) {
        QWidget* widget = control<QWidget>(name);
        if (!widget) continue;
        QString shown;
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) shown = edit->text();
        if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) shown = memo->toPlainText();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) shown = button->text();
        EXPECT_EQ(shown, QString::fromLatin1(text)) << name;
        const bool ownText = qobject_cast<QAbstractButton*>(widget) != nullptr;
        if (!ownText) {
            EXPECT_EQ(widget->accessibleName(), QString::fromLatin1(name)) << name;
        }
    }
    for (const char* name :
         {"ListBox1", "ListBox2", "ListBox3", "ScrollBar1", "ValueListEditor1", "ValueListEditor2",
          "ProgressBar1", "DisplaySelect", "Shape48", "Shape46", "Taster3", "Hoper_Led"}) {
        QWidget* widget = control<QWidget>(name);
        if (widget) {
            EXPECT_EQ(widget->accessibleName(), QString::fromLatin1(name));
        }
    }
}

TEST_F(Startup, ControlStates) {
    CcTalkPage& page = form.ccTalkPage();
    EXPECT_FALSE(page.adresa->isEnabled());
    EXPECT_FALSE(form.displayPage().Button6->isEnabled());
    EXPECT_EQ(page.ScrollBar1->orientation(), Qt::Horizontal);
    EXPECT_EQ(page.ScrollBar1->minimum(), 2);
    EXPECT_EQ(page.ScrollBar1->maximum(), 255);
    EXPECT_EQ(page.ScrollBar1->value(), 2);
    EXPECT_EQ(page.ProgressBar1->orientation(), Qt::Vertical);
    EXPECT_EQ(page.ProgressBar1->maximum(), 210);
    EXPECT_EQ(page.ProgressBar1->value(), 0);
    EXPECT_EQ(page.RadioGroup1->title(), "CCTalk - rucno");
    EXPECT_EQ(page.RadioGroup1->itemIndex(), 0);
    for (QAbstractButton* toggle : std::initializer_list<QAbstractButton*>{
             page.H1, page.H2, page.H3, form.simulatorPage().SpeedButton1}) {
        EXPECT_TRUE(toggle->isCheckable());
        EXPECT_FALSE(toggle->isChecked());
    }
    EXPECT_FALSE(form.provjeraPage().CheckBox1->isChecked());
    EXPECT_FALSE(form.displayPage().Rotacija->isChecked());
    EXPECT_TRUE(form.displayPage().DisplaySelect->selectedItems().isEmpty());
    ASSERT_EQ(page.ListBox1->count(), 49);
    EXPECT_EQ(page.ListBox1->item(0)->text(), "255 TEST");
    EXPECT_EQ(page.ListBox1->item(48)->text(), "001 Reset");
    EXPECT_TRUE(page.ListBox1->selectedItems().isEmpty());
    QPlainTextEdit* monitor = form.spiunPage().Memo1;
    EXPECT_EQ(monitor->size(), QSize(689, monitor->height()));
    EXPECT_EQ(monitor->focusPolicy() & Qt::TabFocus, 0);
}

// Every label of every page, blanks included; the two channel rows stand over the indicators.
TEST_F(Startup, LabelsShowTheirExactTexts) {
    const std::vector<std::vector<QString>> expected = {
        {"5 bytova sijalica ", "Adresa uredjaja", "Upazni podatci", "Izlazni podatci",
         "Komunikacioni monitor", "Help op naredbama", "MEMORIJA", "P R O C I T A N A", "Z A   U P I S", "od",
         "do", "od", "do", "Inhibiti po kanalima", "Separator", "0 0 0 0 0 0 0 0 0 0 1 1 1 1 1 1",
         "1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6"},
        {"ADRESE    Hoper       Memorija     Tasteri         Sijalice     Zetonjera",
         "Slanje      cit_echa  cit_odg  "},
        {},
        {"Manufacturer ID", "Equipment Category ID", "Product Code", "Serial Number", "Software Revision"},
        {},
    };
    for (int i = 0; i < form.pages()->count(); ++i) {
        std::vector<QString> shown;
        for (QLabel* label : form.pages()->widget(i)->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            shown.push_back(label->text());
        std::vector<QString> wanted = expected[static_cast<std::size_t>(i)];
        std::sort(shown.begin(), shown.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(shown, wanted) << form.pages()->tabText(i).toStdString();
    }
    for (QLabel* label : form.ccTalkPage().page->findChildren<QLabel*>()) {
        if (label->text() == "0 0 0 0 0 0 0 0 0 0 1 1 1 1 1 1") {
            EXPECT_EQ(label->pos(), QPoint(288, 21));
        }
        if (label->text() == "1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6") {
            EXPECT_EQ(label->pos(), QPoint(288, 32));
        }
    }
}

// The longest texts the console writes into the result line can be read whole, not scrolled.
TEST_F(Startup, ResultLineFitsTheLongestResults) {
    QLineEdit* result = form.ccTalkPage().Iz_Podatci;
    const int room = result->contentsRect().width() - result->textMargins().left() -
                     result->textMargins().right() - 4;  // the edit's own inner margin
    for (const char* text : {
             "Dogadjaja=255  preostalo za isplatu255 isplaceno255 neisplaceno 255",
             "L lev sen stat= manji notsup  H lev sen stat= veci notsup",
             "Modify sorter override status == NOT OK ==",
             "//  Nema Eha -- neradi BUS//  CRC_NotOK//  Time Out",
             "//  ACK-->01 A2 00 00 0C 3D 5E 8F ",
         }) {
        EXPECT_LE(result->fontMetrics().horizontalAdvance(QString::fromLatin1(text)), room) << text;
    }
}

struct Placed {
    const char* name;
    QRect rect;  // only the size counts where the window chooses the place (position 0, 0 given)
    Shape::Kind kind;
    const char* colours;
};

// Where the indicators stand, as the pages' controllers rely on; a few of each row and group.
TEST_F(Startup, IndicatorsStandWhereTheyBelong) {
    using K = Shape::Kind;
    const char* black = "brush black, pen black";
    const char* white = "brush white, pen black";
    const Placed fixed[] = {
        {"ChannelShape1", {288, 47, 6, 6}, K::Circle, black},
        {"ChannelShape2", {297, 47, 6, 6}, K::Circle, black},
        {"ChannelShape16", {423, 47, 6, 6}, K::Circle, black},
        {"Shape1", {288, 192, 14, 16}, K::Circle, black},
        {"Shape8", {400, 192, 14, 16}, K::Circle, black},
        {"Shape9", {288, 168, 14, 16}, K::Circle, black},
        {"Shape33", {288, 96, 14, 16}, K::Circle, black},
        {"Shape40", {400, 96, 14, 16}, K::Circle, black},
        {"DisplayShape0", {185, 65, 30, 5}, K::Rectangle, black},
        {"DisplayShape1", {220, 65, 5, 45}, K::Rectangle, black},
        {"DisplayShape2", {220, 120, 5, 45}, K::Rectangle, black},
        {"DisplayShape3", {185, 160, 30, 5}, K::Rectangle, black},
        {"DisplayShape4", {175, 120, 5, 45}, K::Rectangle, black},
        {"DisplayShape5", {175, 65, 5, 45}, K::Rectangle, black},
        {"DisplayShape6", {185, 113, 30, 5}, K::Rectangle, black},
        {"DisplayShape7", {230, 160, 5, 5}, K::Rectangle, black},
        {"DisplayShape8", {250, 65, 30, 5}, K::Rectangle, black},
        {"DisplayShape47", {555, 160, 5, 5}, K::Rectangle, black},
        {"DisplayShape48", {160, 45, 10, 10}, K::Circle, black},
        {"DisplayShape79", {563, 45, 10, 10}, K::Circle, black},
        {"DisplayShape80", {563, 60, 10, 10}, K::Circle, black},
        {"DisplayShape87", {563, 165, 10, 10}, K::Circle, black},
        {"DisplayShape88", {563, 180, 10, 10}, K::Circle, black},
        {"DisplayShape119", {160, 180, 10, 10}, K::Circle, black},
        {"DisplayShape120", {160, 165, 10, 10}, K::Circle, black},
        {"DisplayShape127", {160, 60, 10, 10}, K::Circle, black},
        {"SimulatorShape40_1", {0, 60, 10, 10}, K::Circle, black},
        {"SimulatorShape40_8", {91, 60, 10, 10}, K::Circle, black},
        {"SimulatorShape40_9", {114, 60, 10, 10}, K::Circle, black},
        {"SimulatorShape40_40", {547, 60, 10, 10}, K::Circle, black},
        {"SimulatorShape32_1", {0, 80, 10, 10}, K::Circle, black},
        {"SimulatorShape32_17", {228, 80, 10, 10}, K::Circle, black},
        {"SimulatorShape32_32", {433, 80, 10, 10}, K::Circle, black},
        {"Taster1", {96, 20, 17, 17}, K::Square, white},
        {"Taster8", {264, 20, 17, 17}, K::Square, white},
        {"Shape47", {-16, 0, 30, 5}, K::Rectangle, "brush red, pen red"},
    };
    const Placed sized[] = {
        {"Hoper_Led", {0, 0, 25, 9}, K::Rectangle, white},
        {"Zetonjera_led", {0, 0, 25, 9}, K::Rectangle, white},
        {"Shape41", {0, 0, 17, 17}, K::Square, white},
        {"Shape45", {0, 0, 17, 17}, K::Square, white},
        {"Shape46", {0, 0, 73, 9}, K::Rectangle, white},
    };
    const auto check = [this](const Placed& p, bool placeFixed) {
        Shape* shape = control<Shape>(p.name);
        if (!shape) return;
        if (placeFixed)
            EXPECT_EQ(shape->geometry(), p.rect) << p.name;
        else
            EXPECT_EQ(shape->size(), p.rect.size()) << p.name;
        EXPECT_EQ(shape->kind(), p.kind) << p.name;
        EXPECT_EQ(shape->accessibleDescription(), QString::fromLatin1(p.colours)) << p.name;
        EXPECT_EQ(shape->accessibleName(), QString::fromLatin1(p.name));
        EXPECT_FALSE(shape->isHidden()) << p.name;
    };
    for (const Placed& p : fixed) check(p, true);
    for (const Placed& p : sized) check(p, false);
    EXPECT_EQ(control<Shape>("Shape48")->accessibleDescription(), white);
    EXPECT_EQ(control<Shape>("Shape49")->accessibleDescription(), white);

    const SharedState& state = form.state();
    for (int k = 1; k <= 16; ++k) {
        ASSERT_NE(state.ChannelShapes[k], nullptr);
        EXPECT_EQ(state.ChannelShapes[k]->objectName(), QStringLiteral("ChannelShape%1").arg(k));
        EXPECT_EQ(state.ChannelShapes[k]->parentWidget(), form.ccTalkPage().page);
    }
    for (int i = 0; i < 128; ++i) {
        ASSERT_NE(state.DisplayShapes[i], nullptr);
        EXPECT_EQ(state.DisplayShapes[i]->objectName(), QStringLiteral("DisplayShape%1").arg(i));
        EXPECT_EQ(state.DisplayShapes[i]->parentWidget(), form.displayPage().page);
    }
    for (int k = 1; k <= 40; ++k) {
        ASSERT_NE(state.SimulatorShapes40[k], nullptr);
        EXPECT_EQ(state.SimulatorShapes40[k]->y(), 60);
        if (k <= 32) {
            EXPECT_EQ(state.SimulatorShapes32[k]->geometry(),
                      state.SimulatorShapes40[k]->geometry().translated(0, 20));
        }
    }
    for (int n = 1; n <= 40; ++n)
        EXPECT_EQ(form.ccTalkPage().Shapes[n]->objectName(), QStringLiteral("Shape%1").arg(n));
}

// Every control and label stands inside its page and clear of the others, so nothing hides
// anything else. The activity bar is left out: it runs across the top of its page by design.
TEST_F(Startup, NothingOverlapsOnAnyPage) {
    form.show();
    for (int i = 0; i < form.pages()->count(); ++i) {
        form.pages()->setCurrentIndex(i);  // a page gets its size when shown
        QWidget* page = form.pages()->widget(i);
        std::vector<QWidget*> children;
        for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->isHidden() && child->objectName() != "Shape47") children.push_back(child);
        for (QWidget* child : children)
            EXPECT_TRUE(page->rect().contains(child->geometry()))
                << page->objectName().toStdString() << ": " << child->objectName().toStdString();
        for (std::size_t a = 0; a < children.size(); ++a)
            for (std::size_t b = a + 1; b < children.size(); ++b) {
                const auto describe = [](QWidget* w) {
                    const auto* label = qobject_cast<QLabel*>(w);
                    return (label ? label->text() : w->objectName()).toStdString();
                };
                EXPECT_FALSE(children[a]->geometry().intersects(children[b]->geometry()))
                    << page->objectName().toStdString() << ": " << describe(children[a]) << " and "
                    << describe(children[b]);
            }
    }
}

}  // namespace
