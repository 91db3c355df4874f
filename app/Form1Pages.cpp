#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/Controls.h"
#include "app/Form1.h"

using namespace controls;

namespace {

constexpr int kPageBottom = 496;

// The left edge of a word in a label whose blanks line its words up with the controls below.
int WordLeft(const QLabel* label, const QString& word) {
    const int at = static_cast<int>(label->text().indexOf(word));
    return label->x() + label->fontMetrics().horizontalAdvance(label->text().left(at));
}

}  // namespace

void Form1::buildProvjeraPage(QWidget* page) {
    ProvjeraPage& p = m_provjera;
    p.page = page;

    p.kk = Button(page, "kk", "simlacija", {8, 16, 80, 25});
    p.Pauza = Edit(page, "Pauza", "0", {8, 48, 80, 21});
    for (int n = 1; n <= 8; ++n)
        p.Taster[static_cast<std::size_t>(n)] =
            MakeShape(page, QStringLiteral("Taster%1").arg(n), Shape::Kind::Square,
                      {96 + 24 * (n - 1), 20, 17, 17}, Qt::white);

    Label(page, "Slanje      cit_echa  cit_odg  ", 96, 50);
    for (int n = 41; n <= 45; ++n)
        p.Shapes[static_cast<std::size_t>(n)] =
            MakeShape(page, QStringLiteral("Shape%1").arg(n), Shape::Kind::Square,
                      {96 + 24 * (n - 41), 66, 17, 17}, Qt::white);

    // Each device's LED and address edit stand under its word of the label.
    QLabel* addresses =
        Label(page, "ADRESE    Hoper       Memorija     Tasteri         Sijalice     Zetonjera", 8, 100);
    const struct {
        const char* word;
        const char* led;
        const char* edit;
        const char* text;
        Shape** ledOut;
        QLineEdit** editOut;
    } devices[] = {
        {"Hoper", "Hoper_Led", "AdrHopper", "3", &p.Hoper_Led, &p.AdrHopper},
        {"Memorija", "Memorija_led", "ArdMemorija", "2", &p.Memorija_led, &p.ArdMemorija},
        {"Tasteri", "Taster_led", "AdrTaster", "71", &p.Taster_led, &p.AdrTaster},
        {"Sijalice", "Sijalica_led", "AdrSijalica", "5", &p.Sijalica_led, &p.AdrSijalica},
        {"Zetonjera", "Zetonjera_led", "AdrZetonjera", "10", &p.Zetonjera_led, &p.AdrZetonjera},
    };
    for (std::size_t i = 0; i < std::size(devices); ++i) {
        const int left = WordLeft(addresses, QLatin1String(devices[i].word));
        const int next =
            i + 1 < std::size(devices) ? WordLeft(addresses, QLatin1String(devices[i + 1].word)) : left + 60;
        *devices[i].ledOut = MakeShape(page, QLatin1String(devices[i].led), Shape::Kind::Rectangle,
                                       {left, 118, 25, 9}, Qt::white);
        *devices[i].editOut =
            Edit(page, devices[i].edit, devices[i].text, {left, 132, std::min(50, next - left - 6), 21});
    }

    p.locadr = Edit(page, "locadr", "100", {8, 196, 60, 21});
    p.Button1 = Button(page, "Button1", "Button1", {74, 194, 75, 25});
    p.CheckBox1 = CheckBox(page, "CheckBox1", "CheckBox1", {156, 196, 100, 21});
    p.Button2 = Button(page, "Button2", "Button2", {8, 236, 75, 25});
}

void Form1::buildSpiunPage(QWidget* page) {
    SpiunPage& p = m_spiun;
    p.page = page;
    p.Memo1 = Memo(page, "Memo1", "Memo1\n", {0, 0, 689, kPageBottom + 4});
    p.Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    p.Memo1->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
    p.Button3 = Button(page, "Button3", "Start / stop", {697, 8, 78, 25});
    p.Shape46 = MakeShape(page, "Shape46", Shape::Kind::Rectangle, {700, 40, 73, 9}, Qt::white);
    p.Button5 = Button(page, "Button5", "Reset", {697, 58, 78, 25});
}

void Form1::buildSimulatorPage(QWidget* page) {
    SimulatorPage& p = m_simulator;
    p.page = page;
    p.Shape47 = MakeShape(page, "Shape47", Shape::Kind::Rectangle, {-16, 0, 30, 5}, Qt::red, Qt::red);
    p.SpeedButton1 = Button(page, "SpeedButton1", "ACTIV", {8, 16, 70, 25});
    p.SpeedButton1->setCheckable(true);
    const struct {
        const char* label;
        const char* name;
        const char* text;
    } fields[] = {
        {"Manufacturer ID", "Edit1", "Tembrix"},       {"Equipment Category ID", "Edit2", "Interface"},
        {"Product Code", "Edit3", "TB_Interface_sim"}, {"Serial Number", "Edit4", "1"},
        {"Software Revision", "Edit5", "0.01"},
    };
    for (int i = 0; i < 5; ++i) {
        const int left = 8 + 152 * i;
        Label(page, QLatin1String(fields[i].label), left, 110);
        p.Edit[static_cast<std::size_t>(i + 1)] =
            Edit(page, fields[i].name, QLatin1String(fields[i].text), {left, 126, 140, 21});
    }
}

void Form1::buildDisplayPage(QWidget* page) {
    DisplayPage& p = m_display;
    p.page = page;

    p.DisplaySelect = List(page, "DisplaySelect",
                           {"0 display 4 cifre velike diode", "Velmor display", "1 display veliki Dravik",
                            "2 regularan display", "3 Umi Cifre u komadu", "4 Senla display"},
                           {590, 45, 185, 104});
    p.Rotacija = CheckBox(page, "Rotacija", "Rotacija", {590, 153, 100, 20});
    p.Edit6 = Edit(page, "Edit6", "100", {590, 178, 60, 21});
    p.Button6 = Button(page, "Button6", "posalji", {656, 176, 80, 25});
    p.Button6->setEnabled(false);

    // Each "Cifra" button stands under its digit.
    for (int d = 1; d <= 6; ++d)
        p.Buttons[static_cast<std::size_t>(6 + d)] =
            Button(page, QStringLiteral("Button%1").arg(6 + d), QStringLiteral("Cifra %1").arg(d),
                   {172 + 65 * (d - 1), 198, 59, 25});
    for (int g = 1; g <= 10; ++g)
        p.Buttons[static_cast<std::size_t>(12 + g)] =
            Button(page, QStringLiteral("Button%1").arg(12 + g), QStringLiteral("sijalice %1").arg(g),
                   {8 + 70 * (g - 1), 230, 66, 25});
    const char* const wholePicture[] = {"ugasi", "upali", "invertuj", "invertuj 1 - 1"};
    for (int i = 0; i < 4; ++i)
        p.Buttons[static_cast<std::size_t>(23 + i)] =
            Button(page, QStringLiteral("Button%1").arg(23 + i), QLatin1String(wholePicture[i]),
                   {8 + 90 * i, 262, i == 3 ? 100 : 84, 25});
    p.Memo2 = Memo(page, "Memo2", "Memo2", {8, 296, 767, kPageBottom - 296});
}
