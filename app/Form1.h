#pragma once

#include <QWidget>
#include <memory>

#include "app/CcTalkPage.h"
#include "app/Pages.h"
#include "app/SharedState.h"
#include "cctalk/Transact.h"
#include "console/ErrorReport.h"
#include "serial/Sio.h"

class Console;
class QTabWidget;
class QTimer;

// The main window: five pages, four timers, the shared state. It builds the controls and the
// run-time indicators and hands them to the controllers of each page.
class Form1 : public QWidget {
    Q_OBJECT
public:
    // lines: where the serial library gets its lines (real ports in the program, fake lines in tests).
    explicit Form1(serial::LineFactory lines, QWidget* parent = nullptr);
    // Reports go to the recorder from the start, including those of start-up itself (tests).
    Form1(serial::LineFactory lines, ErrorReport::Recorder recorder, QWidget* parent = nullptr);
    ~Form1() override;

    SharedState& state() { return m_state; }
    CcTalkPage& ccTalkPage() { return m_ccTalk; }
    serial::Sio& sio() { return m_sio; }
    cctalk::Link& link() { return m_link; }
    ErrorReport& errorReport() { return m_errors; }
    Console& console() { return *m_console; }
    QTabWidget* pages() const { return m_pages; }
    ProvjeraPage& provjeraPage() { return m_provjera; }
    SpiunPage& spiunPage() { return m_spiun; }
    SimulatorPage& simulatorPage() { return m_simulator; }
    DisplayPage& displayPage() { return m_display; }
    Timers& timers() { return m_timers; }

    // Closes the port used so far, opens the chosen one and reports in Iz_Podatci and the caption.
    void OpenPort(std::uint8_t port, std::uint8_t baudCode);

    static const QString kStartCaption;
    // The caption while port n (zero-based) is open.
    static QString OpenCaption(int port);

private:
    void FormCreate();
    void buildCcTalkPage(QWidget* page);
    void buildProvjeraPage(QWidget* page);
    void buildSpiunPage(QWidget* page);
    void buildSimulatorPage(QWidget* page);
    void buildDisplayPage(QWidget* page);
    void buildTimers();
    void createSimulatorShapes();
    void createDisplayShapes();
    void placeChannelShapes();
    void Button4Click();
    void BitBtn1Click();

    SharedState m_state;
    serial::Sio m_sio;
    cctalk::Link m_link;
    ErrorReport m_errors;
    CcTalkPage m_ccTalk;
    std::unique_ptr<Console> m_console;
    QTabWidget* m_pages = nullptr;
    ProvjeraPage m_provjera;
    SpiunPage m_spiun;
    SimulatorPage m_simulator;
    DisplayPage m_display;
    Timers m_timers;
};
