#include "devices/page/ServicePanel.h"

#include <QAbstractItemDelegate>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <vector>

#include "cctalk/Frame.h"
#include "cctalk/LinkObserver.h"
#include "devices/AddressJobs.h"
#include "devices/ServiceJobs.h"
#include "devices/page/DeviceSession.h"
#include "devices/page/PanelParts.h"

using panel_parts::Show;
using panel_parts::Words;

namespace {

QSpinBox* SpinBox(QWidget* parent, const char* name, const QString& accessibleName, int min, int max) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(accessibleName);
    box->setRange(min, max);
    return box;
}

QLineEdit* Edit(QWidget* parent, const char* name, const QString& accessibleName) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setAccessibleName(accessibleName);
    return edit;
}

// Hands a PIN's transaction on to the link's observer with the PIN's bytes as zeros and the frame
// sealed again, echo included, so that the traffic the window shows and saves never holds a PIN.
class PinMask : public cctalk::LinkObserver {
public:
    PinMask(cctalk::LinkObserver* next, cctalk::ChecksumForm form) : m_next(next), m_form(form) {}
    void sent(const std::uint8_t* bytes, std::size_t count) override {
        m_masked.assign(bytes, bytes + count);
        m_echoed = 0;
        if (count >= 5) {
            for (std::size_t i = 4; i + 1 < count; ++i) m_masked[i] = 0;
            cctalk::SealFrame(std::span<std::uint8_t>(m_masked), m_form);
        }
        if (m_next) m_next->sent(m_masked.data(), m_masked.size());
    }
    void received(std::uint8_t byte) override {
        // The echo comes first and repeats the request; the reply after it carries no PIN.
        const std::uint8_t shown = m_echoed < m_masked.size() ? m_masked[m_echoed] : byte;
        ++m_echoed;
        if (m_next) m_next->received(shown);
    }
    void transactionEnded(std::uint16_t status) override {
        if (m_next) m_next->transactionEnded(status);
    }
    void heard(const std::uint8_t* bytes, std::size_t count) override {
        if (m_next) m_next->heard(bytes, count);
    }
    cctalk::LinkObserver* next() const { return m_next; }

private:
    cctalk::LinkObserver* m_next;
    cctalk::ChecksumForm m_form;
    std::vector<std::uint8_t> m_masked;
    std::size_t m_echoed = 0;
};

}  // namespace

ServicePanel::ServicePanel(QWidget* panel, DeviceSession& session) : panel(panel), m_session(session) {
    build();
    setEnabled(false);
}

ServicePanel::~ServicePanel() = default;

void ServicePanel::build() {
    NewAddress = Edit(panel, "ServiceNewAddress", tr("New address"));
    NewAddress->setValidator(new QIntValidator(2, 255, NewAddress));
    NewAddress->setMaximumWidth(48);
    ChangeAddress = panel_parts::Button(panel, "ServiceChangeAddress", tr("Change address"));
    DefaultPath = SpinBox(panel, "ServiceDefaultPath", tr("Default path"), 1, devices::kSorterPaths);
    SetDefaultPath = panel_parts::Button(panel, "ServiceSetDefaultPath", tr("Set default path"));
    Counters = panel_parts::Label(panel, "ServiceCounters", tr("Counters"));
    ReadCounters = panel_parts::Button(panel, "ServiceReadCounters", tr("Read"));
    TeachChannel = SpinBox(panel, "ServiceTeachChannel", tr("Channel to teach"), 1, 16);
    Teach = panel_parts::Button(panel, "ServiceTeach", tr("Teach"));
    AbortTeach = panel_parts::Button(panel, "ServiceAbortTeach", tr("Abort"));
    TeachProgress = panel_parts::Label(panel, "ServiceTeachProgress", tr("Teach progress"));
    Pin = Edit(panel, "ServicePin", tr("PIN"));
    Pin->setEchoMode(QLineEdit::Password);
    Pin->setMaximumWidth(96);
    EnterPin = panel_parts::Button(panel, "ServiceEnterPin", tr("Enter PIN"));
    Result = panel_parts::Label(panel, "ServiceResult", tr("Service result"));
    Result->setWordWrap(true);
    m_teachTimer = new QTimer(panel);
    m_teachTimer->setSingleShot(true);

    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(6, 6, 6, 6);
    int row = 0;
    const auto line = [&](const QString& title, std::initializer_list<QWidget*> widgets) {
        auto* label = new QLabel(title, panel);
        if (widgets.size()) label->setBuddy(*widgets.begin());
        grid->addWidget(label, row, 0);
        int column = 1;
        for (QWidget* w : widgets) grid->addWidget(w, row, column++);
        ++row;
    };
    line(tr("New &address:"), {NewAddress, ChangeAddress});
    line(tr("De&fault path:"), {DefaultPath, SetDefaultPath});
    line(tr("Counters:"), {ReadCounters, Counters});
    line(tr("Teac&h channel:"), {TeachChannel, Teach, AbortTeach, TeachProgress});
    line(tr("&PIN:"), {Pin, EnterPin});
    grid->addWidget(Result, row, 0, 1, 5);
    grid->setColumnStretch(4, 1);

    QObject::connect(ChangeAddress, &QPushButton::clicked, panel, [this] { changeAddress(); });
    QObject::connect(NewAddress, &QLineEdit::returnPressed, panel, [this] { changeAddress(); });
    QObject::connect(SetDefaultPath, &QPushButton::clicked, panel, [this] { writeDefaultPath(); });
    QObject::connect(ReadCounters, &QPushButton::clicked, panel, [this] { readCounters(); });
    QObject::connect(Teach, &QPushButton::clicked, panel, [this] { startTeach(); });
    QObject::connect(AbortTeach, &QPushButton::clicked, panel, [this] {
        if (m_teach) m_teach->stop();
    });
    QObject::connect(EnterPin, &QPushButton::clicked, panel, [this] { enterPin(); });
    QObject::connect(Pin, &QLineEdit::returnPressed, panel, [this] { enterPin(); });
    QObject::connect(m_teachTimer, &QTimer::timeout, panel, [this] {
        if (m_teach) m_session.enqueue([this] { teachStep(); });
    });
}

QWidget* ServicePanel::firstControl() const {
    return NewAddress;
}

QWidget* ServicePanel::lastControl() const {
    return EnterPin;
}

void ServicePanel::setEnabled(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{NewAddress, ChangeAddress, DefaultPath, SetDefaultPath,
                                                      ReadCounters, TeachChannel, Teach, Pin, EnterPin})
        w->setEnabled(on);
    // Sorter and teach belong to coin acceptors.
    const bool coins = on && m_coins;
    for (QWidget* w : std::initializer_list<QWidget*>{DefaultPath, SetDefaultPath, TeachChannel, Teach})
        w->setEnabled(coins);
    AbortTeach->setEnabled(false);
}

void ServicePanel::attach(std::uint8_t address, QTableWidget* coins) {
    detach();
    m_address = address;
    m_coins = coins;
    NewAddress->clear();
    Show(Counters, {});
    Show(TeachProgress, {});
    if (!m_moved) Show(Result, {});
    m_moved = false;
    setEnabled(true);
    if (!coins) return;
    coins->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    for (int row = 0; row < coins->rowCount(); ++row)
        if (QTableWidgetItem* item = coins->item(row, kPathColumn))
            item->setFlags(item->flags() | Qt::ItemIsEditable);
    // Only an edit the user finished is written: the panel's own reads fill the cells without it.
    m_pathEdits = QObject::connect(coins->itemDelegate(), &QAbstractItemDelegate::closeEditor, panel, [this] {
        if (m_coins && m_coins->currentColumn() == kPathColumn) pathEdited(m_coins->currentRow());
    });
    m_session.enqueue([this] {
        if (!m_address) return;
        devices::Device device(m_session.link(), *m_address);
        const auto path = devices::DefaultPath(device);
        if (path.ok() && path.value >= 1 && path.value <= devices::kSorterPaths)
            DefaultPath->setValue(path.value);
    });
}

void ServicePanel::detach() {
    QObject::disconnect(m_pathEdits);
    if (m_coins) m_coins->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_coins = nullptr;
    m_address.reset();
    m_teach.reset();
    m_teachDevice.reset();
    m_teachTimer->stop();
    setEnabled(false);
}

void ServicePanel::changeAddress() {
    if (!m_address) return;
    bool ok = false;
    const int to = NewAddress->text().toInt(&ok);
    if (!ok || to < 2 || to > 255) {
        Show(Result, tr("The new address is a number 2..255"));
        return;
    }
    const std::uint8_t from = *m_address;
    Show(Result, tr("Moving address %1 to %2").arg(from).arg(to));
    m_session.enqueue([this, from, to] {
        const devices::AddressMove move =
            devices::ChangeAddress(m_session.link(), from, static_cast<std::uint8_t>(to));
        if (move.outcome != devices::Outcome::Ok) {
            Show(Result, tr("Address %1 was not moved: %2").arg(from).arg(Words(move.outcome)));
            return;
        }
        if (!move.verified()) {
            QString where = !move.newAnswers ? tr("nothing answers at %1").arg(to) : QString();
            if (!move.oldSilent)
                where += (where.isEmpty() ? QString() : QStringLiteral("; ")) +
                         tr("a device still answers at %1").arg(from);
            Show(Result, tr("Address change to %1 not verified: %2").arg(to).arg(where));
            return;
        }
        Show(Result,
             tr("Moved from %1 to %2: a simple poll answers at %2 and %1 is silent").arg(from).arg(to));
        m_moved = true;
        if (onMoved) onMoved(static_cast<std::uint8_t>(to));
    });
}

void ServicePanel::pathEdited(int row) {
    if (!m_address || !m_coins || row < 0) return;
    QTableWidgetItem* item = m_coins->item(row, kPathColumn);
    if (!item) return;
    const int channel = row + 1;
    bool ok = false;
    const int path = item->text().trimmed().toInt(&ok);
    if (!ok || path < 1 || path > devices::kSorterPaths) {
        Show(Result, tr("Channel %1: a path is a number 1..%2").arg(channel).arg(devices::kSorterPaths));
        return;
    }
    m_session.enqueue([this, row, channel, path] {
        if (!m_address || !m_coins) return;
        devices::Device device(m_session.link(), *m_address);
        const auto written = devices::SetSorterPath(device, static_cast<std::uint8_t>(channel),
                                                    static_cast<std::uint8_t>(path));
        if (written.back.ok())
            panel_parts::SetTextCell(m_coins, row, kPathColumn, QString::number(written.back.value));
        if (written.verified())
            Show(Result, tr("Channel %1: path %2 written and read back").arg(channel).arg(path));
        else if (written.write != devices::Outcome::Ok)
            Show(Result,
                 tr("Channel %1: path %2 not written: %3").arg(channel).arg(path).arg(Words(written.write)));
        else if (!written.back.ok())
            Show(Result, tr("Channel %1: path %2 written, not read back: %3")
                             .arg(channel)
                             .arg(path)
                             .arg(Words(written.back.outcome)));
        else
            Show(Result, tr("Channel %1: path %2 written, %3 read back")
                             .arg(channel)
                             .arg(path)
                             .arg(written.back.value));
    });
}

void ServicePanel::writeDefaultPath() {
    if (!m_address) return;
    const int path = DefaultPath->value();
    m_session.enqueue([this, path] {
        if (!m_address) return;
        devices::Device device(m_session.link(), *m_address);
        const auto written = devices::SetDefaultPath(device, static_cast<std::uint8_t>(path));
        if (written.verified())
            Show(Result, tr("Default path %1 written and read back").arg(path));
        else if (written.write != devices::Outcome::Ok)
            Show(Result, tr("Default path %1 not written: %2").arg(path).arg(Words(written.write)));
        else if (!written.back.ok())
            Show(Result,
                 tr("Default path %1 written, not read back: %2").arg(path).arg(Words(written.back.outcome)));
        else
            Show(Result, tr("Default path %1 written, %2 read back").arg(path).arg(written.back.value));
    });
}

void ServicePanel::readCounters() {
    if (!m_address) return;
    m_session.enqueue([this] {
        if (!m_address) return;
        devices::Device device(m_session.link(), *m_address);
        const devices::DeviceCounters counters = devices::ReadCounters(device);
        const QString names[4] = {tr("inserted"), tr("accepted"), tr("rejected"), tr("fraud")};
        QStringList parts;
        for (int i = 0; i < 4; ++i)
            parts << names[i] + QStringLiteral(" ") +
                         (counters.counts[i].ok() ? QString::number(counters.counts[i].value)
                                                  : QStringLiteral("-"));
        Show(Counters, parts.join(QStringLiteral(", ")));
        if (!counters.anyAnswered())
            Show(Result, tr("No counter answered: %1").arg(Words(counters.counts[0].outcome)));
    });
}

void ServicePanel::startTeach() {
    if (!m_address || !m_coins || m_teach) return;
    const auto channel = static_cast<std::uint8_t>(TeachChannel->value());
    m_teachDevice = std::make_unique<devices::Device>(m_session.link(), *m_address);
    m_teach = std::make_unique<devices::TeachJob>(*m_teachDevice, channel);
    Teach->setEnabled(false);
    AbortTeach->setEnabled(true);
    Show(TeachProgress, tr("Teaching channel %1: insert the coins").arg(channel));
    m_session.enqueue([this] { teachStep(); });
}

void ServicePanel::teachStep() {
    if (!m_teach) return;
    m_teach->step();
    const int taught = m_teach->taught();
    const auto channel = m_teach->channel();
    if (!m_teach->done()) {
        if (m_teach->phase() == devices::TeachJob::Phase::Status &&
            m_teach->failure() == devices::Outcome::Ok) {
            Show(TeachProgress, tr("Teaching channel %1: %2 taught").arg(channel).arg(taught));
            m_teachTimer->start(kTeachStatusMs);  // the next status read, leaving the line to the polls
        } else {
            m_session.enqueue([this] { teachStep(); });
        }
        return;
    }
    const QString id = m_teach->id() ? QString::fromStdString(*m_teach->id()) : tr("unknown");
    if (m_teach->failure() != devices::Outcome::Ok)
        Show(TeachProgress, tr("Teach of channel %1 ended: %2").arg(channel).arg(Words(m_teach->failure())));
    else
        Show(TeachProgress, tr("Teach of channel %1 %2 after %3 coins: its ID is %4")
                                .arg(channel)
                                .arg(QString::fromLatin1(devices::TeachStatusName(m_teach->status())))
                                .arg(taught)
                                .arg(id));
    if (m_coins && m_teach->id()) panel_parts::SetTextCell(m_coins, channel - 1, kIdColumn, id);
    m_teach.reset();
    m_teachDevice.reset();
    Teach->setEnabled(m_coins != nullptr);
    AbortTeach->setEnabled(false);
}

void ServicePanel::enterPin() {
    if (!m_address) return;
    bool ok = false;
    const qulonglong pin = Pin->text().trimmed().toULongLong(&ok);
    if (!ok || pin > 0xFFFFFFFFull) {
        Show(Result, tr("A PIN is a number 0..4294967295"));
        return;
    }
    // The PIN leaves the edit at once, and no text names it.
    Pin->clear();
    m_session.enqueue([this, pin] {
        if (!m_address) return;
        cctalk::Link& link = m_session.link();
        devices::Device device(link, *m_address);
        PinMask mask(link.observer, link.checksum);
        link.observer = &mask;
        const devices::Outcome outcome = devices::EnterPin(device, static_cast<std::uint32_t>(pin));
        link.observer = mask.next();
        Show(Result,
             outcome == devices::Outcome::Ok
                 ? tr("PIN entered: acknowledged (protected commands answer only after the right one)")
                 : tr("PIN not entered: %1").arg(Words(outcome)));
    });
}
