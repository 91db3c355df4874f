#pragma once

#include <QString>
#include <memory>

#include "traffic/TrafficCollector.h"

class ErrorReport;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class QWidget;
class TrafficModel;

// Page "Promet": every frame the program hears or sends, decoded, on one timeline. The collector is
// the link observer the window hands to the console's link and to the bus monitor; a timer moves
// what it decoded into the table once per tick.
class TrafficPage {
public:
    static constexpr int kTickMs = 50;

    TrafficPage(QWidget* page, const ErrorReport& errors, traffic::TrafficCollector::Clock clock,
                std::size_t cap = 1'000'000);
    ~TrafficPage();

    traffic::TrafficCollector& collector() { return *m_collector; }
    TrafficModel& model() { return *m_model; }

    void tick();
    void PauseClick();
    void ClearClick();
    void applyFilter();
    // The file dialogs' ends; the buttons ask for the file name first.
    bool saveCapture(const QString& fileName);
    bool openCapture(const QString& fileName);

    QWidget* page = nullptr;
    QPushButton* Pause = nullptr;
    QPushButton* Clear = nullptr;
    QCheckBox* Follow = nullptr;
    QLineEdit* AddressFilter = nullptr;
    QLineEdit* HeaderFilter = nullptr;
    QCheckBox* HideSimplePolls = nullptr;
    QPushButton* SaveCapture = nullptr;
    QPushButton* OpenCapture = nullptr;
    QTableView* Table = nullptr;
    QTimer* Timer = nullptr;

private:
    void build();

    const ErrorReport& m_errors;
    std::unique_ptr<traffic::TrafficCollector> m_collector;
    TrafficModel* m_model = nullptr;
};
