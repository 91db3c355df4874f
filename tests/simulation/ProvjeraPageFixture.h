#pragma once

#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <deque>
#include <map>
#include <optional>

#include "widgets/Pages.h"
#include "simulation/MachineSimulation.h"
#include "tests/console/ConsolePageFixture.h"

// Keeps, for each watched shape, the brush colours it was painted in, one entry per change, so a
// flash of an LED reads "red", "white".
class PaintLog : public QObject {
public:
    std::function<void(Shape*)> onPaint;

    void watch(Shape* shape) { shape->installEventFilter(this); }
    void clear() { m_log.clear(); }
    QStringList of(Shape* shape) const {
        const auto it = m_log.find(shape);
        return it == m_log.end() ? QStringList() : it->second;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* shape = static_cast<Shape*>(watched);
            QStringList& colours = m_log[shape];
            const QString colour = Shape::colourName(shape->brush());
            if (colours.isEmpty() || colours.last() != colour) colours << colour;
            if (onPaint) onPaint(shape);
        }
        return false;
    }

private:
    std::map<Shape*, QStringList> m_log;
};

// One frame as it went out: its bytes, the console's address then and the LEDs lit then.
struct SentFrame {
    Bytes frame;
    QString adresa;
    QStringList litLeds;
};

// The window shown on page "Provjera", on the fake line. Devices answer every frame with an ACK;
// the key panel at 71 answers with the next reply queued in keyReplies (an empty Bytes is
// silence), or with no events once the queue is empty.
class ProvjeraPageTest : public ConsolePage {
protected:
    ProvjeraPageTest() {
        form->pages()->setCurrentWidget(p().page);
        form->show();
        QCoreApplication::processEvents();
        for (Shape* led : Leds()) paints.watch(led);
        for (int n = 1; n <= 8; ++n) paints.watch(p().Taster[static_cast<std::size_t>(n)]);
        paints.clear();
        answer = [this](const Bytes& frame) -> Bytes {
            sent.push_back({frame, page().adresa->text(), LitLeds()});
            if (frame[0] != 71 || frame[3] != 191) return DeviceReply(frame[0]);
            if (keyReplies.empty()) return DeviceReply(71);
            Bytes reply = keyReplies.front();
            keyReplies.pop_front();
            return reply;
        };
    }

    ProvjeraPage& p() { return form->provjeraPage(); }
    MachineSimulation& simulation() { return form->simulation(); }
    Timers& timers() { return form->timers(); }
    SharedState& state() { return form->state(); }

    std::vector<Shape*> Leds() { return {p().Hoper_Led, p().Taster_led, p().Sijalica_led, p().Memorija_led}; }
    QStringList LitLeds() {
        QStringList lit;
        for (Shape* led : Leds())
            if (led->brush() != QColor(Qt::white)) lit << led->objectName();
        return lit;
    }
    static Bytes Keys(const Bytes& codes) { return DeviceReply(71, codes); }

    // Destination and header of each frame sent, "3:166" for a hopper status.
    QStringList Traffic() const {
        QStringList traffic;
        for (const SentFrame& s : sent) traffic << QStringLiteral("%1:%2").arg(s.frame[0]).arg(s.frame[3]);
        return traffic;
    }
    int CountOf(const QString& entry) const { return static_cast<int>(Traffic().count(entry)); }

    // Lets timer ticks run until done() holds; false if it did not within the bound.
    static bool WaitFor(const std::function<bool()>& done, int rounds = 2000) {
        QTimer wake;  // so that the wait never sleeps for good while no other timer runs
        wake.start(5);
        for (int i = 0; i < rounds && !done(); ++i)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return done();
    }

    PaintLog paints;
    std::vector<SentFrame> sent;
    std::deque<Bytes> keyReplies;
};
