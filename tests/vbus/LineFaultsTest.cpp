// The line faults the doctor is tested against: a host at the wrong rate, gaps inside answers and
// late answers, laid out on the engine's timeline.
#include <gtest/gtest.h>

#include "tests/vbus/VbusTestSupport.h"
#include "vbus/LineEngine.h"

namespace vbus {
namespace {

using test::Ack;
using test::Req;

using test::Drain;
using test::Timed;

TEST(LineFaults, AHostAtAnotherRateGetsItsEchoButNoAnswer) {
    struct Case {
        int hostRate;
        bool matters;
        bool answered;
    };
    const Case cases[] = {{9600, true, true}, {19200, true, false}, {0, true, true}, {19200, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hostRate);
        Bus bus(1);
        bus.add(MakeDevice("memory", 2, 1));
        LineSettings settings;
        settings.hostRateMatters = c.matters;
        LineEngine engine(bus, settings);
        std::string log;
        engine.setLog([&](double, const std::string& line) { log += line + "\n"; });
        engine.setHostRate(c.hostRate);
        const Bytes request = Req(2, 254);
        engine.hostBytes(request, 0);
        Bytes got;
        for (const Timed& t : Drain(engine)) got.push_back(t.byte);
        Bytes expected = request;
        if (c.answered) {
            const Bytes ack = Ack(2);
            expected.insert(expected.end(), ack.begin(), ack.end());
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(log.find("noise to the devices") != std::string::npos, !c.answered) << log;
    }
}

TEST(LineFaults, GapsAndLatenessStretchTheAnswer) {
    Bus bus(1);
    bus.add(MakeDevice("memory", 2, 1)).setResponseDelayMs(2);
    bus.faults().byteGapMs = 20;
    bus.faults().lateMs = 30;
    LineEngine engine(bus, LineSettings{});
    engine.hostBytes(Req(2, 254), 0);
    const std::vector<Timed> out = Drain(engine);
    ASSERT_EQ(out.size(), 10u);
    const double byteMs = 10000.0 / 9600;
    // The echo ends with the request; the answer starts 2 + 30 ms later, its bytes 20 ms apart.
    EXPECT_NEAR(out[5].atMs - out[4].atMs, 2 + 30 + byteMs, 1e-6);
    for (std::size_t i = 6; i < out.size(); ++i)
        EXPECT_NEAR(out[i].atMs - out[i - 1].atMs, 20 + byteMs, 1e-6);
}

}  // namespace
}  // namespace vbus
