#include "traffic/TrafficPage.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <fstream>

#include "traffic/RowText.h"
#include "traffic/TrafficModel.h"
#include "widgets/ErrorReport.h"

namespace {
QString CaptureFilesFilter() {
    return TrafficPage::tr("ccTalk captures (*.cap);;All files (*)");
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAccessibleName(text);
    return button;
}

QCheckBox* CheckBox(QWidget* parent, const char* name, const QString& text, bool checked) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(text);
    box->setChecked(checked);
    return box;
}

QLineEdit* FilterEdit(QWidget* parent, const char* name, const QString& accessibleName, QLabel* label) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setAccessibleName(accessibleName);
    edit->setPlaceholderText(TrafficPage::tr("all"));
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\s*\\d{0,3}\\s*")), edit));
    edit->setMaximumWidth(56);
    label->setBuddy(edit);
    return edit;
}
}  // namespace

struct TrafficPage::FileView {
    std::unique_ptr<traffic::TrafficCollector> collector;
    TrafficModel* model = nullptr;
};

TrafficPage::TrafficPage(QWidget* page, const ErrorReport& errors, traffic::TrafficCollector::Clock clock,
                         std::size_t cap)
    : page(page),
      m_errors(errors),
      m_clock(clock),
      m_cap(cap),
      m_collector(std::make_unique<traffic::TrafficCollector>(std::move(clock), cap)) {
    build();
}

TrafficPage::~TrafficPage() = default;

void TrafficPage::build() {
    Pause = Button(page, "Pause", tr("Pause"));
    Clear = Button(page, "Clear", tr("Clear"));
    Follow = CheckBox(page, "Follow", tr("Follow"), true);
    auto* addressLabel = new QLabel(tr("&Address:"), page);
    AddressFilter = FilterEdit(page, "AddressFilter", tr("Address filter"), addressLabel);
    auto* headerLabel = new QLabel(tr("&Header:"), page);
    HeaderFilter = FilterEdit(page, "HeaderFilter", tr("Header filter"), headerLabel);
    HideSimplePolls = CheckBox(page, "HideSimplePolls", tr("hide simple polls"), false);
    SaveCapture = Button(page, "SaveCapture", tr("Save capture..."));
    OpenCapture = Button(page, "OpenCapture", tr("Open capture..."));
    FileNote = new QLabel(page);
    FileNote->setObjectName(QStringLiteral("FileNote"));
    FileNote->setWordWrap(true);
    FileNote->setStyleSheet(QStringLiteral("background: #fff3c4; padding: 3px;"));
    FileNote->hide();

    m_liveModel = m_model = new TrafficModel(*m_collector, page);
    Table = new QTableView(page);
    Table->setObjectName(QStringLiteral("TrafficTable"));
    Table->setAccessibleName(tr("Traffic table"));
    Table->setAccessibleDescription(tr("decoded frames, oldest first"));
    Table->setModel(m_model);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setWordWrap(false);
    Table->setTabKeyNavigation(false);  // Tab leaves the table for the controls
    // A million rows: fixed heights and widths, so the view never measures its contents.
    Table->verticalHeader()->setVisible(false);
    Table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Table->verticalHeader()->setDefaultSectionSize(18);
    // The data column takes what the others leave, so that at the window's opening size every column
    // is in view and a larger window gives the room to the data.
    QHeaderView* titles = Table->horizontalHeader();
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setStretchLastSection(false);
    titles->setSectionResizeMode(static_cast<int>(traffic::Column::Data), QHeaderView::Stretch);
    // Each at least as wide as its title, which is longer in some languages.
    const int widths[] = {46, 58, 56, 62, 170, 0, 60, 76, 104};
    const QFontMetrics metrics(titles->font());
    for (int c = 0; c < static_cast<int>(traffic::Column::Count); ++c) {
        const int title =
            metrics.horizontalAdvance(m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) +
            12;
        if (widths[c] > 0) Table->setColumnWidth(c, std::max(widths[c], title));
    }

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : std::initializer_list<QWidget*>{Pause, Clear, Follow, addressLabel, AddressFilter,
                                                      headerLabel, HeaderFilter, HideSimplePolls})
        controls->addWidget(w);
    controls->addStretch(1);
    controls->addWidget(SaveCapture);
    controls->addWidget(OpenCapture);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(controls);
    layout->addWidget(FileNote);
    layout->addWidget(Table, 1);

    QWidget::setTabOrder(Pause, Clear);
    QWidget::setTabOrder(Clear, Follow);
    QWidget::setTabOrder(Follow, AddressFilter);
    QWidget::setTabOrder(AddressFilter, HeaderFilter);
    QWidget::setTabOrder(HeaderFilter, HideSimplePolls);
    QWidget::setTabOrder(HideSimplePolls, SaveCapture);
    QWidget::setTabOrder(SaveCapture, OpenCapture);
    QWidget::setTabOrder(OpenCapture, Table);

    Timer = new QTimer(page);
    Timer->setObjectName(QStringLiteral("PrometTimer"));
    Timer->setInterval(kTickMs);

    QObject::connect(Timer, &QTimer::timeout, page, [this] { tick(); });
    QObject::connect(Pause, &QPushButton::clicked, page, [this] { PauseClick(); });
    QObject::connect(Clear, &QPushButton::clicked, page, [this] { ClearClick(); });
    QObject::connect(Follow, &QCheckBox::toggled, page, [this](bool on) {
        if (on) Table->scrollToBottom();
    });
    QObject::connect(AddressFilter, &QLineEdit::textChanged, page, [this] { applyFilter(); });
    QObject::connect(HeaderFilter, &QLineEdit::textChanged, page, [this] { applyFilter(); });
    QObject::connect(HideSimplePolls, &QCheckBox::toggled, page, [this] { applyFilter(); });
    QObject::connect(SaveCapture, &QPushButton::clicked, page, [this] {
        // The dialog adds the suffix itself, so that it asks before overwriting the file really meant.
        QFileDialog dialog(page, tr("Save capture"), {}, CaptureFilesFilter());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QLatin1String(kCaptureSuffix));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            saveCapture(dialog.selectedFiles().constFirst());
    });
    QObject::connect(OpenCapture, &QPushButton::clicked, page, [this] {
        const QString name = QFileDialog::getOpenFileName(page, tr("Open capture"), {}, CaptureFilesFilter());
        if (!name.isEmpty()) openCapture(name);
    });
    Timer->start();
}

void TrafficPage::tick() {
    m_collector->collect();
    if (m_collector->held() || m_file) return;
    const int before = m_model->rowCount();
    m_model->refresh();
    if (Follow->isChecked() && m_model->rowCount() != before) Table->scrollToBottom();
}

void TrafficPage::setPauseText(bool held) {
    Pause->setText(held ? tr("Continue") : tr("Pause"));
    Pause->setAccessibleName(Pause->text());
}

void TrafficPage::PauseClick() {
    const bool hold = !m_collector->held();
    leaveFile();
    m_collector->setHeld(hold);
    setPauseText(hold);
    if (!hold) tick();
}

void TrafficPage::ClearClick() {
    // A file shown goes, and the live line comes back empty and running.
    const bool shownFile = m_file != nullptr;
    leaveFile();
    m_collector->clear();
    if (shownFile) {
        m_collector->setHeld(false);
        setPauseText(false);
    }
    m_model->reset();
}

void TrafficPage::applyFilter() {
    traffic::TrafficFilter filter;
    filter.address = traffic::TrafficFilter::ParseField(AddressFilter->text().toStdString());
    filter.header = traffic::TrafficFilter::ParseField(HeaderFilter->text().toStdString());
    filter.hideSimplePolls = HideSimplePolls->isChecked();
    m_liveModel->setFilter(filter);
    if (m_file) m_file->model->setFilter(filter);
    if (Follow->isChecked()) Table->scrollToBottom();
}

QString TrafficPage::CaptureFileName(const QString& fileName) {
    if (!QFileInfo(fileName).suffix().isEmpty()) return fileName;
    return fileName + (fileName.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) +
           QLatin1String(kCaptureSuffix);
}

bool TrafficPage::saveCapture(const QString& fileName) {
    std::string error;
    const traffic::TrafficCollector& shown = m_file ? *m_file->collector : *m_collector;
    if (shown.saveCapture(CaptureFileName(fileName).toStdString(), error)) return true;
    m_errors.report(QString::fromStdString(error));
    return false;
}

void TrafficPage::show(TrafficModel* model) {
    QItemSelectionModel* oldSelection = Table->selectionModel();
    m_model = model;
    Table->setModel(model);
    if (oldSelection != Table->selectionModel()) delete oldSelection;
}

void TrafficPage::leaveFile() {
    if (!m_file) return;
    show(m_liveModel);
    m_liveModel->reset();
    std::unique_ptr<FileView> file = std::move(m_file);
    delete file->model;
    FileNote->hide();
}

bool TrafficPage::openCapture(const QString& fileName) {
    std::ifstream in(fileName.toStdString(), std::ios::binary);
    if (!in) {
        m_errors.report(FileOpenErrorText(fileName));
        return false;
    }
    auto file = std::make_unique<FileView>();
    file->collector = std::make_unique<traffic::TrafficCollector>(m_clock, m_cap);
    std::string error;
    if (!file->collector->openCapture(in, error)) {
        m_errors.report(tr("'%1' is not a capture file: %2").arg(fileName, QString::fromStdString(error)));
        return false;
    }
    file->model = new TrafficModel(*file->collector, page);
    file->model->setFilter(m_liveModel->filter());
    leaveFile();
    m_file = std::move(file);
    // The live line waits while the file is shown, so that its rows never mix into the file's.
    m_collector->setHeld(true);
    setPauseText(true);
    show(m_file->model);
    FileNote->setText(tr("Showing the capture file %1 alone; monitoring is paused. \"%2\" goes back to the "
                         "live traffic, \"%3\" empties the page.")
                          .arg(QFileInfo(fileName).fileName(), tr("Continue"), tr("Clear")));
    FileNote->show();
    if (Follow->isChecked()) Table->scrollToBottom();
    return true;
}
