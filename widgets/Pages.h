#pragma once

#include <array>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QWidget;
class Shape;

// The named controls of the pages other than "CCTalk", built by the window; the controllers of
// each page bind to them.

struct ProvjeraPage {
    QWidget* page = nullptr;
    QPushButton* kk = nullptr;  // "simlacija"
    QLineEdit* Pauza = nullptr;
    QLineEdit* AdrHopper = nullptr;
    QLineEdit* ArdMemorija = nullptr;
    QLineEdit* AdrTaster = nullptr;
    QLineEdit* AdrSijalica = nullptr;
    QLineEdit* AdrZetonjera = nullptr;
    std::array<Shape*, 9> Taster{};  // Taster1..Taster8
    Shape* Hoper_Led = nullptr;
    Shape* Memorija_led = nullptr;
    Shape* Taster_led = nullptr;
    Shape* Sijalica_led = nullptr;
    Shape* Zetonjera_led = nullptr;
    std::array<Shape*, 46> Shapes{};  // Shape41..Shape45 at their numbers
    QLineEdit* locadr = nullptr;
    QPushButton* Button1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* Button2 = nullptr;
};

struct SpiunPage {
    QWidget* page = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button3 = nullptr;  // "Start / stop"
    QPushButton* Button5 = nullptr;  // "Reset"
    Shape* Shape46 = nullptr;        // run indicator
};

struct SimulatorPage {
    QWidget* page = nullptr;
    Shape* Shape47 = nullptr;             // activity bar
    QPushButton* SpeedButton1 = nullptr;  // "ACTIV", checkable
    std::array<QLineEdit*, 6> Edit{};     // Edit1..Edit5
};

struct DisplayPage {
    QWidget* page = nullptr;
    QPushButton* Button6 = nullptr;  // "posalji", disabled until a port is chosen
    QLineEdit* Edit6 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    std::array<QPushButton*, 27> Buttons{};  // Button7..Button26 at their numbers
    QListWidget* DisplaySelect = nullptr;
    QCheckBox* Rotacija = nullptr;
};

// The four timers of the window, all stopped at start.
struct Timers {
    QTimer* Simulacioni = nullptr;      // 20 ms
    QTimer* Timer1 = nullptr;           // 10 ms
    QTimer* spijunski_timer = nullptr;  // 10 ms
    QTimer* Timer2 = nullptr;           // 10 ms
};
