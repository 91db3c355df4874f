#include "display/DisplayTester.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "widgets/Pages.h"
#include "widgets/Shape.h"
#include "widgets/SharedState.h"
#include "widgets/ErrorReport.h"
#include "widgets/IntConversion.h"
#include "display/DisplayFrames.h"
#include "display/DisplayPicture.h"

const QString DisplayTester::kNoLayoutText = QStringLiteral("Za ovaj tip displeja nema formata okvira");

struct DisplayTester::Impl {
    Impl(DisplayPage& page, Timers& timers, SharedState& state, cctalk::Link& link, const ErrorReport& errors)
        : page(page),
          timers(timers),
          state(state),
          link(link),
          errors(errors),
          picture(state.DisplayShapes) {}

    // The row chosen in the display-type list, -1 when none is.
    int selectedRow() const {
        const QList<QListWidgetItem*> chosen = page.DisplaySelect->selectedItems();
        return chosen.isEmpty() ? -1 : page.DisplaySelect->row(chosen.first());
    }

    // Builds, logs and sends the picture; false only when the address text was rejected (and
    // reported), which ends a walk's step.
    bool send() {
        const std::optional<display::Layout> layout =
            display::LayoutOfRow(selectedRow(), page.Rotacija->isChecked());
        if (!layout) {
            // No frame is defined for this display type; say so rather than send something made up.
            page.Memo2->setPlainText(kNoLayoutText);
            return true;
        }
        return RunReported(errors, [&] {
            const std::uint8_t address = StrToByte(page.Edit6->text());
            state.DisplayBytes = display::BuildDisplayBytes(picture.picture(), *layout);
            const cctalk::TCcFrame frame = display::BuildDisplayFrame(state.DisplayBytes, *layout, address);
            page.Memo2->setPlainText(QString::fromStdString(display::FrameLogText(frame)));
            cctalk::TCcFrame reply;
            cctalk::Transact(link, frame, reply);
            lastStatus = reply.Status;
        });
    }

    void displayaction(Shape* shape) {
        const int index = picture.indexOf(shape);
        if (index >= 0) picture.invert(index);
    }

    DisplayPage& page;
    Timers& timers;
    SharedState& state;
    cctalk::Link& link;
    const ErrorReport& errors;
    DisplayPicture picture;
    std::uint16_t lastStatus = 0;
    // The connections end with the tester, whatever outlives it while the window is torn down.
    QObject context;
};

DisplayTester::DisplayTester(DisplayPage& page, Timers& timers, SharedState& state, cctalk::Link& link,
                             const ErrorReport& errors)
    : m_impl(std::make_unique<Impl>(page, timers, state, link, errors)) {
    QObject* context = &m_impl->context;
    QObject::connect(page.Button6, &QPushButton::clicked, context, [this] { Button6Click(); });
    for (int n = 7; n <= 25; ++n)
        QObject::connect(page.Buttons[static_cast<std::size_t>(n)], &QPushButton::clicked, context,
                         [this, n] { m_impl->picture.applyEditButton(n); });
    QObject::connect(page.Buttons[26], &QPushButton::clicked, context, [this] { Button26Click(); });
    QObject::connect(timers.Timer2, &QTimer::timeout, context, [this] { Timer2Timer(); });
    // Every press counts, whatever the button or keys: a double click inverts twice.
    for (Shape* shape : state.DisplayShapes)
        if (shape)
            QObject::connect(shape, &Shape::pressed, context,
                             [this](Shape* pressed, Qt::MouseButton, Qt::MouseButtons, Qt::KeyboardModifiers,
                                    bool) { m_impl->displayaction(pressed); });
}

DisplayTester::~DisplayTester() = default;

void DisplayTester::SendDisplayFrame() {
    m_impl->send();
}

void DisplayTester::Button6Click() {
    SendDisplayFrame();
}

void DisplayTester::Button26Click() {
    // A press while the walk runs changes nothing; restarting the timer would only delay it.
    if (!m_impl->timers.Timer2->isActive()) m_impl->timers.Timer2->start();
}

void DisplayTester::Timer2Timer() {
    QTimer* timer = m_impl->timers.Timer2;
    timer->stop();
    std::uint8_t& walk = m_impl->state.WalkIndex;
    DisplayPicture& picture = m_impl->picture;
    const int from = walk % display::kElementCount;
    picture.makeDark(from);
    // After 127 the element goes round to 0: only a walk whose last step was cut short starts
    // there, and it then runs once more through the whole picture.
    walk = static_cast<std::uint8_t>((from + 1) % display::kElementCount);
    picture.invert(walk);
    // The send blocks the window; show the moved element before it does.
    picture.repaintNow(from);
    picture.repaintNow(walk);
    if (!m_impl->send()) return;
    if (walk >= display::kElementCount - 1) {
        walk = 0;
        return;
    }
    timer->start();
}

std::uint16_t DisplayTester::LastStatus() const {
    return m_impl->lastStatus;
}
