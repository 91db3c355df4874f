#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "widgets/CcTalkPage.h"
#include "app/Form1.h"
#include "widgets/Shape.h"
#include "console/Console.h"
#include "serial/FakeLine.h"

using Bytes = std::vector<std::uint8_t>;

// A reply from device `source` to the console: 1, N, source, header, data, checksum.
inline Bytes DeviceReply(std::uint8_t source, const Bytes& data = {}, std::uint8_t header = 0) {
    Bytes reply;
    reply.reserve(data.size() + 5);
    for (const std::uint8_t b : {std::uint8_t{1}, static_cast<std::uint8_t>(data.size()), source, header})
        reply.push_back(b);
    for (const std::uint8_t b : data) reply.push_back(b);
    std::uint8_t sum = 0;
    for (const std::uint8_t b : reply) sum = static_cast<std::uint8_t>(sum + b);
    reply.push_back(static_cast<std::uint8_t>(0 - sum));
    return reply;
}

// The window on a fake line: port COM1 open, every frame the console sends recorded, each answered
// by `answer` (silence when it is empty). Start-up reads a two-section help file.
class ConsolePage : public ::testing::Test {
protected:
    ConsolePage() {
        EXPECT_TRUE(m_helpDir.isValid());
        QFile help(QDir(m_helpDir.path()).filePath(QStringLiteral("description.txt")));
        EXPECT_TRUE(help.open(QIODevice::WriteOnly));
        help.write("[255]\r\nFactory test\r\n[254]\r\nPoll the device\r\n  second line\r\n");
        help.close();
        const QString previous = QDir::currentPath();
        QDir::setCurrent(m_helpDir.path());
        form = std::make_unique<Form1>(serial::FakeLineFactory());
        QDir::setCurrent(previous);
        form->errorReport().setRecorder([this](const QString& message) { errors << message; });
        form->OpenPort(0, 5);
        line = static_cast<serial::FakeLine*>(form->sio().line(0));
        line->setFramePeer([this](const Bytes& frame) {
            requests.push_back(frame);
            return answer ? answer(frame) : Bytes{};
        });
    }

    // Every request answered by device 2 with these data.
    void AnswerWith(const Bytes& data, std::uint8_t header = 0) {
        answer = [data, header](const Bytes&) { return DeviceReply(2, data, header); };
    }
    // The data bytes of a request frame.
    static Bytes DataOf(const Bytes& frame) { return Bytes(frame.begin() + 4, frame.end() - 1); }

    CcTalkPage& page() { return form->ccTalkPage(); }
    QString result() { return page().Iz_Podatci->text(); }
    void Select(const QString& entry) {
        const QList<QListWidgetItem*> items = page().ListBox1->findItems(entry, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << entry.toStdString();
        page().ListBox1->setCurrentItem(items.first());
    }
    // Selects the entry and presses "Aktiviraj Naredbu".
    void Run(const QString& entry) {
        Select(entry);
        page().Naredi->click();
    }
    static void Press(Shape* shape, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                      QEvent::Type type = QEvent::MouseButtonPress, Qt::MouseButtons held = {}) {
        if (held == Qt::MouseButtons{}) held = button;
        QMouseEvent event(type, QPointF(3, 3), QPointF(3, 3), button, held, modifiers);
        QCoreApplication::sendEvent(shape, &event);
    }

    QTemporaryDir m_helpDir;
    std::unique_ptr<Form1> form;
    serial::FakeLine* line = nullptr;
    QStringList errors;
    std::vector<Bytes> requests;
    std::function<Bytes(const Bytes&)> answer;
};
