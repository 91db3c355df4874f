#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <vector>

#include "app/Form1.h"
#include "serial/FakeLine.h"

using Bytes = std::vector<std::uint8_t>;

// The window on a fake line with COM1 open, and a way to act from inside the loops of "Button1"
// and "ACTIV", which only return once something inside them ends them.
class SlavePage : public ::testing::Test {
protected:
    SlavePage() : form(serial::FakeLineFactory(), [this](const QString& message) { errors << message; }) {
        errors.clear();  // start-up finds no help file here
        form.OpenPort(0, 5);
        line = static_cast<serial::FakeLine*>(form.sio().line(0));
    }

    // Runs `start` (a handler whose loop lets window events through) while a zero-interval timer
    // calls `inside` once per pass of that loop with the number of the call. A loop still running
    // after 10 s is a failure; the timer then stops calling and `rescue` must end the loop.
    void RunLoop(const std::function<void()>& start, const std::function<void(int call)>& inside,
                 const std::function<void()>& rescue) {
        QTimer driver;
        driver.setInterval(0);
        int call = 0;
        QElapsedTimer clock;
        clock.start();
        bool rescued = false;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (clock.elapsed() > 10000) {
                if (!rescued) {
                    rescued = true;
                    ADD_FAILURE() << "the loop did not end";
                    rescue();
                }
                return;
            }
            inside(call++);
        });
        driver.start();
        start();
        driver.stop();
        calls = call;
    }

    // Before the window: its start-up already writes into the list.
    QStringList errors;
    Form1 form;
    serial::FakeLine* line = nullptr;
    int calls = 0;  // calls made by the last RunLoop
};
