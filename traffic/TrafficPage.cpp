#include "traffic/TrafficPage.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <fstream>

#include "traffic/RowText.h"
#include "traffic/TrafficModel.h"
#include "widgets/ErrorReport.h"

namespace {
const QString kPause = QStringLiteral("Pause");
const QString kContinue = QStringLiteral("Continue");
const QString kCaptureFiles = QStringLiteral("ccTalk captures (*.cctcap);;All files (*)");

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
    edit->setPlaceholderText(QStringLiteral("all"));
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\s*\\d{0,3}\\s*")), edit));
    edit->setMaximumWidth(56);
    label->setBuddy(edit);
    return edit;
}
}  // namespace

TrafficPage::TrafficPage(QWidget* page, const ErrorReport& errors, traffic::TrafficCollector::Clock clock,
                         std::size_t cap)
    : page(page),
      m_errors(errors),
      m_collector(std::make_unique<traffic::TrafficCollector>(std::move(clock), cap)) {
    build();
}

TrafficPage::~TrafficPage() = default;

void TrafficPage::build() {
    Pause = Button(page, "Pause", kPause);
    Clear = Button(page, "Clear", QStringLiteral("Clear"));
    Follow = CheckBox(page, "Follow", QStringLiteral("Follow"), true);
    auto* addressLabel = new QLabel(QStringLiteral("&Address:"), page);
    AddressFilter = FilterEdit(page, "AddressFilter", QStringLiteral("Address filter"), addressLabel);
    auto* headerLabel = new QLabel(QStringLiteral("&Header:"), page);
    HeaderFilter = FilterEdit(page, "HeaderFilter", QStringLiteral("Header filter"), headerLabel);
    HideSimplePolls = CheckBox(page, "HideSimplePolls", QStringLiteral("hide simple polls"), false);
    SaveCapture = Button(page, "SaveCapture", QStringLiteral("Save capture..."));
    OpenCapture = Button(page, "OpenCapture", QStringLiteral("Open capture..."));

    m_model = new TrafficModel(*m_collector, page);
    Table = new QTableView(page);
    Table->setObjectName(QStringLiteral("TrafficTable"));
    Table->setAccessibleName(QStringLiteral("Traffic table"));
    Table->setAccessibleDescription(QStringLiteral("decoded frames, oldest first"));
    Table->setModel(m_model);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setWordWrap(false);
    Table->setTabKeyNavigation(false);  // Tab leaves the table for the controls
    // A million rows: fixed heights and widths, so the view never measures its contents.
    Table->verticalHeader()->setVisible(false);
    Table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Table->verticalHeader()->setDefaultSectionSize(18);
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Table->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {50, 62, 52, 62, 168, 160, 66, 66, 90};
    for (int c = 0; c < static_cast<int>(traffic::Column::Count); ++c) Table->setColumnWidth(c, widths[c]);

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
        const QString name =
            QFileDialog::getSaveFileName(page, QStringLiteral("Save capture"), {}, kCaptureFiles);
        if (!name.isEmpty()) saveCapture(name);
    });
    QObject::connect(OpenCapture, &QPushButton::clicked, page, [this] {
        const QString name =
            QFileDialog::getOpenFileName(page, QStringLiteral("Open capture"), {}, kCaptureFiles);
        if (!name.isEmpty()) openCapture(name);
    });
    Timer->start();
}

void TrafficPage::tick() {
    m_collector->collect();
    if (m_collector->held()) return;
    const int before = m_model->rowCount();
    m_model->refresh();
    if (Follow->isChecked() && m_model->rowCount() != before) Table->scrollToBottom();
}

void TrafficPage::PauseClick() {
    const bool hold = !m_collector->held();
    m_collector->setHeld(hold);
    Pause->setText(hold ? kContinue : kPause);
    Pause->setAccessibleName(Pause->text());
    if (!hold) tick();
}

void TrafficPage::ClearClick() {
    m_collector->clear();
    m_model->reset();
}

void TrafficPage::applyFilter() {
    traffic::TrafficFilter filter;
    filter.address = traffic::TrafficFilter::ParseField(AddressFilter->text().toStdString());
    filter.header = traffic::TrafficFilter::ParseField(HeaderFilter->text().toStdString());
    filter.hideSimplePolls = HideSimplePolls->isChecked();
    m_model->setFilter(filter);
    if (Follow->isChecked()) Table->scrollToBottom();
}

bool TrafficPage::saveCapture(const QString& fileName) {
    std::string error;
    if (m_collector->saveCapture(fileName.toStdString(), error)) return true;
    m_errors.report(QString::fromStdString(error));
    return false;
}

bool TrafficPage::openCapture(const QString& fileName) {
    std::ifstream in(fileName.toStdString(), std::ios::binary);
    if (!in) {
        m_errors.report(FileOpenErrorText(fileName));
        return false;
    }
    std::string error;
    if (!m_collector->openCapture(in, error)) {
        m_errors.report(
            QStringLiteral("'%1' is not a capture file: %2").arg(fileName, QString::fromStdString(error)));
        return false;
    }
    m_model->reset();
    if (Follow->isChecked()) Table->scrollToBottom();
    return true;
}
