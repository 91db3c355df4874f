#include "app/Form1.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include "app/Controls.h"
#include "app/Geometry.h"
#include "console/Console.h"
#include "devices/page/DevicesPage.h"
#include "display/DisplayTester.h"
#include "monitor/BusMonitor.h"
#include "simulation/MachineSimulation.h"
#include "slave/SimplePollResponder.h"
#include "slave/SimulatorPanel.h"
#include "traffic/TrafficPage.h"
#include "widgets/ValueListEditor.h"

const QString Form1::kStartCaption =
    QStringLiteral("Vardeno 16.02.07 -- V_0.0.3.9 --             ----- ****  -----");

namespace {
constexpr int kGridRows = 8192;
constexpr int kDefaultBaudEntry = 5;  // "Baud9600"
constexpr QSize kClientSize(792, 535);
constexpr QSize kPagesSize(785, 529);
constexpr QPoint kPagesAt(3, 3);
}  // namespace

QRect Form1::pagesGeometry() const {
    return QRect(kPagesAt, kPagesSize + (size() - kClientSize).expandedTo(QSize(0, 0)));
}

void Form1::resizeEvent(QResizeEvent* event) {
    if (m_pages) m_pages->setGeometry(pagesGeometry());
    QWidget::resizeEvent(event);
}

Form1::Form1(serial::LineFactory lines, QWidget* parent)
    : Form1(std::move(lines), ErrorReport::Recorder(), parent) {}

Form1::Form1(serial::LineFactory lines, ErrorReport::Recorder recorder, QWidget* parent)
    : QWidget(parent), m_sio(std::move(lines)), m_link{m_sio, m_state.ComPort}, m_errors(this) {
    if (recorder) m_errors.setRecorder(std::move(recorder));
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("CCTalk"));
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    setFont(font);
    // Opens at its designed size and may grow; the page control grows with it, the five pages keep
    // their fixed geometry and pages "Promet" and "Uredjaji" lay themselves out in the room.
    setMinimumSize(kClientSize);
    resize(kClientSize);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_pages->setGeometry(pagesGeometry());
    const struct {
        const char* name;
        const char* caption;
        void (Form1::*build)(QWidget*);
    } pages[] = {
        {"TabSheet1", "CCTalk", &Form1::buildCcTalkPage},
        {"TabSheet2", "Provjera", &Form1::buildProvjeraPage},
        {"TabSheet3", "CCTalk Spiun", &Form1::buildSpiunPage},
        {"TabSheet4", "Simulator", &Form1::buildSimulatorPage},
        {"Dipsplay", "Dipsplay", &Form1::buildDisplayPage},
    };
    for (const auto& entry : pages) {
        auto* page = new QWidget;
        page->setObjectName(QLatin1String(entry.name));
        m_pages->addTab(page, QLatin1String(entry.caption));
        (this->*entry.build)(page);
    }
    m_pages->setCurrentIndex(0);
    buildTimers();

    m_console = std::make_unique<Console>(m_ccTalk, m_state, m_link, m_errors);
    connect(m_ccTalk.Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(m_ccTalk.BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

    FormCreate();

    m_monitor = std::make_unique<BusMonitor>(m_spiun, m_simulator, m_timers, m_state, m_sio);
    m_responder = std::make_unique<SimplePollResponder>(m_provjera, m_state, m_sio, m_errors);
    m_simulatorPanel = std::make_unique<SimulatorPanel>(m_simulator, m_timers, m_pages);
    m_simulation = std::make_unique<MachineSimulation>(m_provjera, m_ccTalk, m_timers, m_state, *m_console,
                                                       m_link, m_errors);
    m_displayTester = std::make_unique<DisplayTester>(m_display, m_timers, m_state, m_link, m_errors);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

Form1::~Form1() {
    m_link.observer = nullptr;
    if (m_monitor) m_monitor->setObserver(nullptr);
}

TrafficPage& Form1::addTrafficPage() {
    if (m_traffic) return *m_traffic;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Promet"));
    m_pages->addTab(page, QStringLiteral("Promet"));
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    m_traffic =
        std::make_unique<TrafficPage>(page, m_errors, [clock] { return clock->nsecsElapsed() / 1e6; });
    m_traffic->collector().setHeardStepMs(m_timers.spijunski_timer->interval());
    m_link.observer = &m_traffic->collector();
    m_monitor->setObserver(&m_traffic->collector());
    return *m_traffic;
}

DevicesPage& Form1::addDevicesPage() {
    if (m_devices) return *m_devices;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Uredjaji"));
    m_pages->addTab(page, QStringLiteral("Uredjaji"));
    m_devices = std::make_unique<DevicesPage>(page, m_link);
    return *m_devices;
}

void Form1::closeEvent(QCloseEvent* event) {
    // Loops that let window events through must end, or the program could not quit.
    m_responder->windowClosing();
    m_simulatorPanel->windowClosing();
    QWidget::closeEvent(event);
}

void Form1::buildTimers() {
    const auto timer = [this](const char* name, int intervalMs) {
        auto* t = new QTimer(this);
        t->setObjectName(QLatin1String(name));
        t->setInterval(intervalMs);
        t->setSingleShot(false);
        return t;
    };
    m_timers.Simulacioni = timer("Simulacioni", 20);
    m_timers.Timer1 = timer("Timer1", 10);
    m_timers.spijunski_timer = timer("spijunski_timer", 10);
    m_timers.Timer2 = timer("Timer2", 10);
}

void Form1::FormCreate() {
    setWindowTitle(kStartCaption);
    m_console->LoadHelpTexts();

    // Both grids hold the same rows; built in one go, since row by row they would cost a model
    // notification each.
    std::vector<std::pair<QString, QString>> rows;
    rows.reserve(kGridRows);
    const QString zero = QStringLiteral("0");
    for (int n = 0; n < kGridRows; ++n) rows.emplace_back(QString::number(n), zero);
    m_ccTalk.ValueListEditor1->setRows(rows);
    m_ccTalk.ValueListEditor2->setRows(std::move(rows));

    createSimulatorShapes();
    createDisplayShapes();
    m_ccTalk.ListBox3->setCurrentRow(kDefaultBaudEntry);
    placeChannelShapes();
}

void Form1::createSimulatorShapes() {
    QWidget* page = m_simulator.page;
    for (int k = 1; k <= 32; ++k)
        m_state.SimulatorShapes32[k] =
            controls::MakeShape(page, QStringLiteral("SimulatorShape32_%1").arg(k), Shape::Kind::Circle,
                                SimulatorCircleRect(k, 80), Qt::black);
    for (int k = 1; k <= 40; ++k)
        m_state.SimulatorShapes40[k] =
            controls::MakeShape(page, QStringLiteral("SimulatorShape40_%1").arg(k), Shape::Kind::Circle,
                                SimulatorCircleRect(k, 60), Qt::black);
    for (int k = 1; k <= 32; ++k) m_state.SimulatorShapes32[k]->show();
    for (int k = 1; k <= 40; ++k) m_state.SimulatorShapes40[k]->show();
}

void Form1::createDisplayShapes() {
    // The ring first, then the digit segments; the order decides which element lies on top.
    std::vector<int> order;
    for (int i = 127; i >= 48; --i) order.push_back(i);
    for (int i = 0; i <= 47; ++i) order.push_back(i);
    for (int i : order) {
        const Shape::Kind kind = i >= 48 ? Shape::Kind::Circle : Shape::Kind::Rectangle;
        Shape* shape = controls::MakeShape(m_display.page, QStringLiteral("DisplayShape%1").arg(i), kind,
                                           DisplayElementRect(i), Qt::black);
        shape->show();
        m_state.DisplayShapes[static_cast<std::size_t>(i)] = shape;
    }
}

void Form1::placeChannelShapes() {
    for (int k = 1; k <= 16; ++k) {
        Shape* shape = m_state.ChannelShapes[static_cast<std::size_t>(k)];
        shape->setGeometry(ChannelIndicatorRect(k));
        shape->setBrush(Qt::black);
        shape->setPen(Qt::black);
        shape->show();
    }
}
