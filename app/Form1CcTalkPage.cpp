#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>

#include "app/ChannelNumbersLabel.h"
#include "app/Controls.h"
#include "app/Form1.h"
#include "app/Geometry.h"
#include "widgets/RadioGroup.h"
#include "widgets/ValueListEditor.h"
#include "console/CommandList.h"

using namespace controls;

namespace {

QStringList Numbered(const QString& prefix, int from, int to) {
    QStringList items;
    for (int n = from; n <= to; ++n) items << prefix + QString::number(n);
    return items;
}

// A port or rate once chosen stays chosen: a Ctrl+click on it would otherwise leave none, and
// "Comport activ" would then pass no rate at all.
void KeepChoice(QListWidget* list) {
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, [list] {
        if (list->selectedItems().isEmpty() && list->currentItem()) list->currentItem()->setSelected(true);
    });
}

// Column x positions: command list and help at the left, panels and data in the middle, memory,
// ports and manual frames at the right.
constexpr int kLeft = 8, kLeftWidth = 266;
constexpr int kMid = 288, kMidWidth = 196;
constexpr int kRight = 494, kHalf = 138, kRightB = kRight + kHalf + 5, kRightEnd = kRightB + kHalf;

}  // namespace

void Form1::buildCcTalkPage(QWidget* page) {
    CcTalkPage& p = m_ccTalk;
    p.page = page;
    const int bottom = 496;

    // Left column: address, command list, help.
    Label(page, "Adresa uredjaja", kLeft, 4);
    p.adresa = Edit(page, "adresa", "2", {kLeft, 20, 44, 21});
    p.adresa->setEnabled(false);
    p.ScrollBar1 = new QScrollBar(Qt::Horizontal, page);
    NameSilent(p.ScrollBar1, "ScrollBar1");
    p.ScrollBar1->setGeometry(kLeft + 50, 22, kLeftWidth - 50, 17);
    p.ScrollBar1->setRange(2, 255);
    p.ScrollBar1->setSingleStep(1);
    p.ScrollBar1->setPageStep(1);
    p.ScrollBar1->setValue(2);
    p.ListBox1 = List(page, "ListBox1", CommandEntries(), {kLeft, 46, kLeftWidth, 212});
    // The result line runs under the command list and the middle column together: the longest
    // results (hopper status, level sensors, a failed sorter override) need that width to be read.
    Label(page, "Izlazni podatci", kLeft, 265);
    p.Iz_Podatci = Edit(page, "Iz_Podatci", "Izlazni Podatci", {kLeft, 281, kMid + kMidWidth - kLeft, 21});
    Label(page, "Help op naredbama", kLeft, 308);
    p.Opis = Memo(page, "Opis", "Memo1", {kLeft, 324, kLeftWidth, bottom - 324});

    // Middle column: channel panel, lamp panel, data lines, reply.
    Label(page, "Inhibiti po kanalima", kMid, 5);
    auto* tens = new ChannelNumbersLabel("0 0 0 0 0 0 0 0 0 0 1 1 1 1 1 1", page);
    tens->setGeometry(kMid, 21, 16 * ChannelNumbersLabel::kPitch, 11);
    auto* units = new ChannelNumbersLabel("1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6", page);
    units->setGeometry(kMid, 32, 16 * ChannelNumbersLabel::kPitch, 11);
    // The indicators exist from the start so that the console can bind to them; start-up
    // places and shows them.
    for (int k = 1; k <= 16; ++k) {
        Shape* channel = MakeShape(page, QStringLiteral("ChannelShape%1").arg(k), Shape::Kind::Circle,
                                   ChannelIndicatorRect(k), Qt::black);
        channel->hide();
        m_state.ChannelShapes[static_cast<std::size_t>(k)] = channel;
    }

    p.Shape49 = MakeShape(page, "Shape49", Shape::Kind::Rectangle, {kMid, 63, kMidWidth, 6}, Qt::white);
    Label(page, "5 bytova sijalica ", kMid, 78);
    for (int n = 1; n <= 40; ++n)
        p.Shapes[static_cast<std::size_t>(n)] = MakeShape(
            page, QStringLiteral("Shape%1").arg(n), Shape::Kind::Circle, LampIndicatorRect(n), Qt::black);
    p.ProgressBar1 = new QProgressBar(page);
    NameSilent(p.ProgressBar1, "ProgressBar1");
    p.ProgressBar1->setOrientation(Qt::Vertical);
    p.ProgressBar1->setRange(0, 210);
    p.ProgressBar1->setValue(0);
    p.ProgressBar1->setTextVisible(false);
    p.ProgressBar1->setGeometry(470, 112, 14, 96);
    Label(page, "Separator", 424, 96);
    p.H1 = Button(page, "H1", "H1", {424, 112, 32, 22});
    p.H2 = Button(page, "H2", "H2", {424, 138, 32, 22});
    p.H3 = Button(page, "H3", "H3", {424, 164, 32, 22});
    for (QPushButton* h : {p.H1, p.H2, p.H3}) h->setCheckable(true);
    p.Shape48 = MakeShape(page, "Shape48", Shape::Kind::Rectangle, {kMid, 214, kMidWidth, 6}, Qt::white);

    Label(page, "Upazni podatci", kMid, 224);
    p.Ul_Podatci = Edit(page, "Ul_Podatci", "Ul_Podatci", {kMid, 240, kMidWidth, 21});
    p.Naredi = Button(page, "Naredi", "Aktiviraj Naredbu", {kMid, 308, kMidWidth, 26});
    Label(page, "Komunikacioni monitor", kMid, 340);
    p.prijem = Memo(page, "prijem", "prijem", {kMid, 356, kMidWidth, bottom - 356});

    // Right column: memory grids with their ranges, ports, manual frames.
    QLabel* memory = Label(page, "MEMORIJA", kRight, 4);
    memory->move(kRight + (2 * kHalf + 5 - memory->width()) / 2, 4);
    Label(page, "P R O C I T A N A", kRight, 20);
    Label(page, "Z A   U P I S", kRightB, 20);
    const int rangeWidth = (kHalf - 4) / 2;
    Label(page, "od", kRight, 36);
    Label(page, "do", kRight + rangeWidth + 4, 36);
    Label(page, "od", kRightB, 36);
    Label(page, "do", kRightB + rangeWidth + 4, 36);
    p.MemCitOd = Edit(page, "MemCitOd", "0", {kRight, 52, rangeWidth, 21});
    p.MemCitDo = Edit(page, "MemCitDo", "127", {kRight + rangeWidth + 4, 52, rangeWidth, 21});
    p.MemUpisOd = Edit(page, "MemUpisOd", "0", {kRightB, 52, rangeWidth, 21});
    p.MemUpisDo = Edit(page, "MemUpisDo", "127", {kRightB + rangeWidth + 4, 52, rangeWidth, 21});
    p.ValueListEditor1 = new ValueListEditor(page);
    NameSilent(p.ValueListEditor1, "ValueListEditor1");
    p.ValueListEditor1->setGeometry(kRight, 78, kHalf, 172);
    p.ValueListEditor2 = new ValueListEditor(page);
    NameSilent(p.ValueListEditor2, "ValueListEditor2");
    p.ValueListEditor2->setGeometry(kRightB, 78, kHalf, 172);

    p.ListBox2 = List(page, "ListBox2", Numbered("COM", 1, 11), {kRight, 258, 60, 126});
    p.ListBox3 = List(page, "ListBox3",
                      {"Baud11", "Baud300", "Baud1200", "Baud2400", "Baud4800", "Baud9600", "Baud19200",
                       "Baud38400", "Baud57600", "Baud115200"},
                      {kRight + 64, 258, 88, 126});
    for (QListWidget* list : {p.ListBox2, p.ListBox3}) {
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        KeepChoice(list);
    }
    p.Button4 = Button(page, "Button4", "Comport activ", {kRight + 158, 258, kRightEnd - kRight - 158, 25});
    p.BitBtn1 = Button(page, "BitBtn1", "BitBtn1", {kRight + 158, 288, kRightEnd - kRight - 158, 25});

    p.RadioGroup1 = new RadioGroup("CCTalk - rucno", {"1.", "2.", "3."}, page);
    p.RadioGroup1->setObjectName("RadioGroup1");
    p.RadioGroup1->setGeometry(kRight, 392, 110, bottom - 392);
    p.RadioGroup1->setItemIndex(0);
    const int frameX = kRight + 116, frameWidth = kRightEnd - frameX;
    p.Edit7 = Edit(page, "Edit7", "adresa", {frameX, 398, (frameWidth - 4) / 2, 21});
    p.Edit8 = Edit(page, "Edit8", "komanda", {frameX + (frameWidth + 4) / 2, 398, (frameWidth - 4) / 2, 21});
    p.CCR_podatci = Memo(page, "CCR_podatci", "CCR_podatci", {frameX, 424, frameWidth, 42});
    p.Button27 = Button(page, "Button27", "-->", {frameX, 470, 50, 26});
}
