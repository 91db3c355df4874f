#pragma once

#include <QWidget>
#include <memory>

#include "cctalk/Transact.h"
#include "serial/Sio.h"
#include "widgets/CcTalkPage.h"
#include "widgets/ErrorReport.h"
#include "widgets/Pages.h"
#include "widgets/SharedState.h"

class BusMonitor;
class Console;
class DevicesPage;
class DisplayTester;
class MachineSimulation;
class SimplePollResponder;
class SimulatorPanel;
class TrafficPage;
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
    BusMonitor& monitor() { return *m_monitor; }
    SimplePollResponder& responder() { return *m_responder; }
    SimulatorPanel& simulatorPanel() { return *m_simulatorPanel; }
    MachineSimulation& simulation() { return *m_simulation; }
    DisplayTester& displayTester() { return *m_displayTester; }

    // Adds page "Promet" after the five pages and makes the console's link and the bus monitor
    // report to it. The program calls it; a window without it has the five pages alone.
    TrafficPage& addTrafficPage();
    // nullptr until addTrafficPage().
    TrafficPage* trafficPage() { return m_traffic.get(); }
    // Adds page "Uredjaji" after the pages so far: devices at work on the console's link, whose
    // frames page "Promet" then shows as sent. The program calls it after addTrafficPage().
    DevicesPage& addDevicesPage();
    // nullptr until addDevicesPage().
    DevicesPage* devicesPage() { return m_devices.get(); }

    // Closes the port used so far, opens the chosen one and reports in Iz_Podatci and the caption.
    void OpenPort(std::uint8_t port, std::uint8_t baudCode);

    static const QString kStartCaption;
    // The caption while port n (zero-based) is open.
    static QString OpenCaption(int port);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The page control's place: its designed size, grown by as much as the window grew.
    QRect pagesGeometry() const;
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
    // Made after FormCreate, which creates the indicators they bind to.
    std::unique_ptr<BusMonitor> m_monitor;
    std::unique_ptr<SimplePollResponder> m_responder;
    std::unique_ptr<SimulatorPanel> m_simulatorPanel;
    std::unique_ptr<MachineSimulation> m_simulation;
    std::unique_ptr<DisplayTester> m_displayTester;
    std::unique_ptr<TrafficPage> m_traffic;
    std::unique_ptr<DevicesPage> m_devices;
};
