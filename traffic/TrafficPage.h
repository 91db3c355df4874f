#pragma once

#include <QCoreApplication>
#include <QString>
#include <memory>

#include "traffic/TrafficCollector.h"

class ErrorReport;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class QWidget;
class TrafficModel;

// Page "Promet": every frame the program hears or sends, decoded, on one timeline. The collector is
// the link observer the window hands to the console's link and to the bus monitor; a timer moves
// what it decoded into the table once per tick. An opened capture file is shown alone: the live
// line waits, held, until "Continue" or "Clear" goes back to it.
class TrafficPage {
    Q_DECLARE_TR_FUNCTIONS(TrafficPage)
public:
    static constexpr int kTickMs = 50;
    // The one kind of capture file, the one the command line writes too.
    static constexpr const char* kCaptureSuffix = "cap";

    TrafficPage(QWidget* page, const ErrorReport& errors, traffic::TrafficCollector::Clock clock,
                std::size_t cap = 1'000'000);
    ~TrafficPage();

    // The live line's collector, whatever the table shows.
    traffic::TrafficCollector& collector() { return *m_collector; }
    // The rows the table shows: the live line's, or an opened file's.
    TrafficModel& model() { return *m_model; }
    bool showsFile() const { return m_file != nullptr; }

    void tick();
    void PauseClick();
    void ClearClick();
    void applyFilter();
    // The file dialogs' ends; the buttons ask for the file name first. A name saved without a
    // suffix gets ".cap".
    bool saveCapture(const QString& fileName);
    bool openCapture(const QString& fileName);
    static QString CaptureFileName(const QString& fileName);

    QWidget* page = nullptr;
    QPushButton* Pause = nullptr;
    QPushButton* Clear = nullptr;
    QCheckBox* Follow = nullptr;
    QLineEdit* AddressFilter = nullptr;
    QLineEdit* HeaderFilter = nullptr;
    QCheckBox* HideSimplePolls = nullptr;
    QPushButton* SaveCapture = nullptr;
    QPushButton* OpenCapture = nullptr;
    // Says which file is shown and that the live line waits; hidden while the live line is shown.
    QLabel* FileNote = nullptr;
    QTableView* Table = nullptr;
    QTimer* Timer = nullptr;

private:
    struct FileView;

    void build();
    void show(TrafficModel* model);
    void setPauseText(bool held);
    // Back to the live line from a file; the live line stays held as it was.
    void leaveFile();

    const ErrorReport& m_errors;
    traffic::TrafficCollector::Clock m_clock;
    std::size_t m_cap;
    std::unique_ptr<traffic::TrafficCollector> m_collector;
    TrafficModel* m_liveModel = nullptr;
    TrafficModel* m_model = nullptr;
    std::unique_ptr<FileView> m_file;
};
