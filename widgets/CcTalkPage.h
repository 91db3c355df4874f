#pragma once

#include <array>

class QWidget;
class QListWidget;
class QPushButton;
class QLineEdit;
class QScrollBar;
class QPlainTextEdit;
class QProgressBar;
class Shape;
class ValueListEditor;
class RadioGroup;

// The named controls of page "CCTalk", built by the window; the console's controllers bind to them.
struct CcTalkPage {
    QWidget* page = nullptr;
    QListWidget* ListBox1 = nullptr;
    QPushButton* Naredi = nullptr;
    QLineEdit* adresa = nullptr;
    QScrollBar* ScrollBar1 = nullptr;
    QLineEdit* Ul_Podatci = nullptr;
    QLineEdit* Iz_Podatci = nullptr;
    QPlainTextEdit* prijem = nullptr;
    QPlainTextEdit* Opis = nullptr;
    std::array<Shape*, 41> Shapes{};  // Shape1..Shape40, the lamp panel
    QPushButton* H1 = nullptr;        // checkable
    QPushButton* H2 = nullptr;
    QPushButton* H3 = nullptr;
    ValueListEditor* ValueListEditor1 = nullptr;
    ValueListEditor* ValueListEditor2 = nullptr;
    QLineEdit* MemCitOd = nullptr;
    QLineEdit* MemCitDo = nullptr;
    QLineEdit* MemUpisOd = nullptr;
    QLineEdit* MemUpisDo = nullptr;
    QListWidget* ListBox2 = nullptr;  // ports
    QListWidget* ListBox3 = nullptr;  // baud rates
    QPushButton* Button4 = nullptr;   // "Comport activ"
    QPushButton* BitBtn1 = nullptr;   // test burst
    RadioGroup* RadioGroup1 = nullptr;
    QLineEdit* Edit7 = nullptr;
    QLineEdit* Edit8 = nullptr;
    QPlainTextEdit* CCR_podatci = nullptr;
    QPushButton* Button27 = nullptr;  // "-->"
    QProgressBar* ProgressBar1 = nullptr;
    Shape* Shape48 = nullptr;
    Shape* Shape49 = nullptr;
};
