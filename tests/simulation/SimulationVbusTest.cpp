// The machine simulation against cctalk-vbus as a real process: its key panel at 71 plays a press
// and a release of key 1, and the bus's log shows what the lamp driver at 5 latched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLineEdit>
#include <cstdlib>
#include <memory>
#include <string>

#include "widgets/CcTalkPage.h"
#include "app/Form1.h"
#include "widgets/Pages.h"
#include "widgets/Shape.h"
#include "serial/SerialPortLine.h"
#include "simulation/MachineSimulation.h"
#include "tests/support/WindowOnVbus.h"
#include "vbus/VbusProcess.h"

namespace {

class SimulationOnVbus : public WindowOnVbus {
protected:
    void SetUp() override {
        StartWindowOnBus("simulation", {"--no-pace", "--keys", "9,137", "--key-ms", "40"});
    }

    // Collects the log lines written so far.
    void ReadLog() {
        while (auto line = bus->readLine(50)) log.push_back(*line);
    }
    // The fifth output byte of each lamp driver state logged, in order ("lamps@5: lamps 00 00 00 00 01 ...").
    std::vector<std::string> LatchedKeyBytes() const {
        const std::string mark = ": lamps ";
        std::vector<std::string> bytes;
        for (const std::string& line : log) {
            const std::size_t at = line.find(mark);
            if (at != std::string::npos && line.find("<- 5 10 1 233 ") != std::string::npos)
                bytes.push_back(line.substr(at + mark.size() + 12, 2));
        }
        return bytes;
    }
    bool MemoryWritten() const {
        for (const std::string& line : log)
            if (line.find("<- 2 ") != std::string::npos && line.find(" 1 214 ") != std::string::npos &&
                line.find("-> 1 0 2 0 ") != std::string::npos)
                return true;
        return false;
    }

    std::vector<std::string> log;
};

TEST_F(SimulationOnVbus, KeyPressAndReleaseReachTheLampDriverAndThePressTheMemory) {
    ProvjeraPage& p = form->provjeraPage();
    // Cycles until the panel has had time to report both events; bounded by cycles, not by time.
    bool released = false;
    for (int cycle = 0; cycle < 200 && !released; ++cycle) {
        form->simulation().SimulacioniTimer();
        ReadLog();
        const auto bytes = LatchedKeyBytes();
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
            if (bytes[i] == "01" && bytes[i + 1] == "00") released = true;
    }
    ASSERT_TRUE(released) << "no press and release of key 1 latched";
    EXPECT_TRUE(MemoryWritten());
    // The window ends where the lamp driver does: key 1 lit there exactly when its indicator is red.
    const bool lastLit = LatchedKeyBytes().back() == "01";
    EXPECT_EQ(form->state().LampBytes[5], lastLit ? 0x01 : 0x00);
    EXPECT_EQ(p.Taster[1]->brush(), QColor(lastLit ? Qt::red : Qt::white));
    EXPECT_TRUE(errors.isEmpty());
}

}  // namespace
