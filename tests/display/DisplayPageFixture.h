#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <initializer_list>
#include <memory>
#include <vector>

#include "app/Form1.h"
#include "display/DisplayFrames.h"
#include "display/DisplayTester.h"
#include "serial/FakeLine.h"
#include "vbus/devices/SimulatedLedDisplay.h"
#include "widgets/CcTalkPage.h"
#include "widgets/Shape.h"

using Bytes = std::vector<std::uint8_t>;

inline display::Picture Lit(std::initializer_list<int> elements) {
    display::Picture picture;
    for (int i : elements) picture.set(static_cast<std::size_t>(i));
    return picture;
}

// The window with COM1 chosen and opened by "Comport activ" on a fake line whose peer plays the
// virtual bus's LED display at 100 (or stays silent). Every frame sent is recorded.
class DisplayPageTest : public ::testing::Test {
protected:
    DisplayPageTest() : m_display(100, 1) {
        form = std::make_unique<Form1>(serial::FakeLineFactory(),
                                       [this](const QString& message) { errors << message; });
        errors.clear();  // start-up's own reports (no help file here) are not this page's
        form->ccTalkPage().ListBox2->setCurrentRow(0);
        form->ccTalkPage().Button4->click();
        line = static_cast<serial::FakeLine*>(form->sio().line(0));
        line->setFramePeer([this](const Bytes& frame) {
            frames.push_back(frame);
            return silent ? Bytes{} : m_display.reply(frame, line->nowMs());
        });
    }

    DisplayPage& page() { return form->displayPage(); }
    DisplayTester& tester() { return form->displayTester(); }
    QTimer* timer2() { return form->timers().Timer2; }
    std::uint8_t& walkIndex() { return form->state().WalkIndex; }
    const Bytes& displayPicture() const { return m_display.picture(); }

    void SelectRow(int row) { page().DisplaySelect->setCurrentRow(row); }
    void Click(int buttonNumber) { page().Buttons[static_cast<std::size_t>(buttonNumber)]->click(); }
    QString memo() { return page().Memo2->toPlainText(); }

    Shape* element(int index) { return form->state().DisplayShapes[static_cast<std::size_t>(index)]; }
    void Press(int index, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               QEvent::Type type = QEvent::MouseButtonPress) {
        QMouseEvent event(type, QPointF(2, 2), QPointF(2, 2), button, button, modifiers);
        QCoreApplication::sendEvent(element(index), &event);
    }
    void Release(int index, Qt::MouseButton button = Qt::LeftButton) {
        QMouseEvent event(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), button, Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(element(index), &event);
    }

    // The picture as the page shows it: red is lit, black is dark; any other colour is a fault.
    display::Picture Shown() {
        display::Picture picture;
        for (int i = 0; i < display::kElementCount; ++i) {
            const QString colour = Shape::colourName(element(i)->brush());
            if (colour != QLatin1String("black") && colour != QLatin1String("red"))
                ADD_FAILURE() << "element " << i << " is " << colour.toStdString();
            picture[static_cast<std::size_t>(i)] = colour == QLatin1String("red");
        }
        return picture;
    }

    // Lets the window run until the walk's timer stays off; false if it has not ended in a minute.
    bool RunWalkToEnd() {
        QElapsedTimer waited;
        waited.start();
        while (timer2()->isActive() && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return !timer2()->isActive();
    }

    // The frame (address .. checksum) a layout gives for a picture.
    static Bytes FrameFor(const display::Picture& picture, display::Layout layout, std::uint8_t address) {
        const auto frame =
            display::BuildDisplayFrame(display::BuildDisplayBytes(picture, layout), layout, address);
        Bytes bytes(frame.Bytes.begin(), frame.Bytes.begin() + frame.Count);
        bytes.push_back(cctalk::Checksum(bytes.data(), bytes.size()));
        return bytes;
    }

    std::unique_ptr<Form1> form;
    serial::FakeLine* line = nullptr;
    QStringList errors;
    std::vector<Bytes> frames;
    bool silent = false;

private:
    vbus::SimulatedLedDisplay m_display;
};
