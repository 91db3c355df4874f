#pragma once

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QStringList>

#include "app/Form1.h"
#include "serial/FakeLine.h"

// The window on fake lines; every error report is recorded instead of shown.
class WindowTest : public ::testing::Test {
protected:
    WindowTest() : form(serial::FakeLineFactory(), [this](const QString& message) { reports << message; }) {}

    serial::FakeLine* line(int port) { return static_cast<serial::FakeLine*>(form.sio().line(port)); }

    template <class W>
    W* control(const char* name) {
        W* widget = form.findChild<W*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Chooses the port entry (or none, with -1) and presses "Comport activ".
    void activate(int portEntry, int baudEntry = 5) {
        CcTalkPage& page = form.ccTalkPage();
        page.ListBox2->clearSelection();
        if (portEntry >= 0) page.ListBox2->setCurrentRow(portEntry);
        page.ListBox3->setCurrentRow(baudEntry);
        page.Button4->click();
    }

    QStringList reports;
    Form1 form;
};
