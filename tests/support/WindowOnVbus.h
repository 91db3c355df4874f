#pragma once

// A window whose COM1 is a real cctalk-vbus process on a real pseudo-terminal, opened at 9600 baud.
// Test binaries that use it define CCTALK_VBUS as the path of the bus program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QStringList>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/Form1.h"
#include "serial/SerialPortLine.h"
#include "tests/support/TempFolder.h"
#include "vbus/VbusProcess.h"

class WindowOnVbus : public ::testing::Test {
protected:
    // Starts the bus with these arguments besides its link, and opens COM1 on it. Reports are recorded.
    void StartWindowOnBus(const std::string& name, std::vector<std::string> busArgs) {
        busArgs.insert(busArgs.end(), {"--link", folder.file(name)});
        bus = std::make_unique<vbus::VbusProcess>(CCTALK_VBUS, busArgs);
        ASSERT_TRUE(bus->started()) << bus->error();
        setenv("CCTALK_COM1", bus->link().c_str(), 1);
        // Recorded from here on: a start-up report (no help file beside the test) is not the test's.
        form = std::make_unique<Form1>(serial::RealLineFactory());
        form->errorReport().setRecorder([this](const QString& message) { errors << message; });
        form->OpenPort(0, 5);
    }

    void TearDown() override {
        form.reset();  // closes the port before the bus goes
        unsetenv("CCTALK_COM1");
        if (bus && bus->pid() > 0) {
            EXPECT_EQ(bus->stop(), 0);
        }
    }

    // Declared first, so it goes last: the bus's link and control socket live in it.
    testsupport::TempFolder folder;
    std::unique_ptr<vbus::VbusProcess> bus;
    std::unique_ptr<Form1> form;
    QStringList errors;
};
