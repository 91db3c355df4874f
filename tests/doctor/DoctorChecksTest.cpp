// The doctor's checks on the fake line: scripted devices with virtual time, so each verdict, and
// each time a check takes, is exact.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "cctalk/Crc16.h"
#include "doctor/Doctor.h"
#include "serial/FakeLine.h"
#include "serial/Sio.h"

namespace {

using cctalk::ChecksumForm;
using doctor::Verdict;
using serial::FakeLine;

// A device on the fake line: answers whole frames to its address in its form, at its rate, after
// its delay and with its gaps between bytes.
struct FakeDevice {
    std::uint8_t address = 2;
    ChecksumForm form = ChecksumForm::Sum8;
    int baud = 9600;
    double delayMs = 3;
    double gapMs = 0;  // silence between reply bytes, beyond their own time
    std::uint32_t serial = 0x123456;
};

std::vector<std::uint8_t> Framed(std::vector<std::uint8_t> bytes, ChecksumForm form) {
    if (form == ChecksumForm::Crc16) {
        const std::uint16_t crc = cctalk::FrameCrc16(bytes.data(), bytes.size());
        bytes[2] = static_cast<std::uint8_t>(crc & 0xFF);
        bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    } else {
        bytes.push_back(cctalk::Checksum(bytes.data(), bytes.size()));
    }
    return bytes;
}

bool Holds(const std::vector<std::uint8_t>& f, ChecksumForm form) {
    const std::size_t count = f.size() - 1;
    return form == ChecksumForm::Crc16 ? cctalk::FrameCrc16Holds(f.data(), count)
                                       : cctalk::Checksum(f.data(), count) == f[count];
}

class Bench {
public:
    Bench() : sio(serial::FakeLineFactory()) {
        line = static_cast<FakeLine*>(sio.line(0));
        sio.SioReset(0, 1024, 1024);
        line->setBaudRate(9600);
        line->setBytePeer([this](FakeLine& l, std::uint8_t b) { hear(l, b); });
    }

    doctor::Probe probe() {
        return doctor::Probe{link, [this] { return line->nowMs(); }};
    }
    std::function<bool(int)> setRate() {
        return [this](int rate) { return line->setBaudRate(rate); };
    }

    doctor::Report run(int rate = 9600) {
        doctor::Probe p = probe();
        doctor::DoctorSettings settings;
        settings.device = "/nonexistent/ttyFAKE";
        settings.rate = rate;
        doctor::Report report;
        startMs = line->nowMs();
        doctor::RunDoctor(p, settings, setRate(), nullptr, report);
        return report;
    }

    const doctor::CheckResult& check(const doctor::Report& report, const std::string& name) {
        for (const auto& c : report.checks)
            if (c.name == name) return c;
        static const doctor::CheckResult none{"missing", Verdict::Skipped, {}, {}};
        return none;
    }

    serial::Sio sio;
    FakeLine* line;
    std::uint8_t port = 0;
    cctalk::Link link{sio, port};
    std::vector<FakeDevice> devices;
    double startMs = 0;
    int framesHeard = 0;
    int closeAfterFrames = -1;  // the port vanishes once this many frames were heard

private:
    void hear(FakeLine& l, std::uint8_t b) {
        frame.push_back(b);
        if (frame.size() < 2 || frame.size() < frame[1] + 5u) return;
        const std::vector<std::uint8_t> f = std::move(frame);
        frame.clear();
        if (++framesHeard == closeAfterFrames) l.close();
        std::vector<std::vector<std::uint8_t>> replies;
        for (const FakeDevice& d : devices) {
            // A device at another rate hears noise; one in the other form ignores the frame.
            if (d.baud != l.baudRate() || !Holds(f, d.form)) continue;
            const std::uint8_t header = f[3];
            if (header == 253 || (header == 252 && f[0] == d.address)) {
                l.deliver({d.address}, (header == 253 ? 4.0 * d.address : 4.0 * replies.size() + 7));
                replies.push_back({});
                continue;
            }
            if (f[0] != d.address) continue;
            std::vector<std::uint8_t> data;
            if (header == 242)
                data = {static_cast<std::uint8_t>(d.serial), static_cast<std::uint8_t>(d.serial >> 8),
                        static_cast<std::uint8_t>(d.serial >> 16)};
            std::vector<std::uint8_t> reply{1, static_cast<std::uint8_t>(data.size()), d.address, 0};
            reply.insert(reply.end(), data.begin(), data.end());
            replies.push_back(Framed(reply, d.form));
            // Two devices answering at once: the line is low whenever either pulls it low.
            if (replies.size() > 1) {
                auto& first = replies.front();
                for (std::size_t i = 0; i < first.size() && i < replies.back().size(); ++i)
                    first[i] &= replies.back()[i];
                replies.pop_back();
                continue;
            }
        }
        if (replies.empty() || replies.front().empty()) return;
        const FakeDevice& d = devices.front();
        const double byteMs = doctor::ByteMs(l.baudRate());
        l.deliver(replies.front(), d.delayMs + byteMs, byteMs + d.gapMs);
    }
    std::vector<std::uint8_t> frame;
};

TEST(DoctorEcho, EachFaultOfTheEchoHasItsVerdict) {
    struct Case {
        const char* name;
        std::function<void(FakeLine&)> script;
        Verdict verdict;
        const char* detail;
    };
    const Case cases[] = {
        {"sound", [](FakeLine&) {}, Verdict::Ok, "all 5 bytes sent to address 1 came back unchanged"},
        {"missing", [](FakeLine& l) { l.setEcho(false); }, Verdict::Fail, "no echo: none of the 5 bytes"},
        {"corrupt",
         [](FakeLine& l) {
             l.corruptEchoAt(2);
             l.corruptEchoAt(3);
         },
         Verdict::Fail, "corrupt echo: 2 of the 5 bytes"},
        {"cut short",
         [](FakeLine& l) {
             l.setEcho(false);
             l.setBytePeer([n = 0](FakeLine& line, std::uint8_t b) mutable {
                 if (n++ < 3) line.deliver({b});
             });
         },
         Verdict::Fail, "incomplete echo: 3 of the 5 bytes"},
        {"late",
         [](FakeLine& l) {
             l.setEcho(false);
             l.setBytePeer([](FakeLine& line, std::uint8_t b) { line.deliver({b}, 60); });
         },
         Verdict::Warn, "late echo: all 5 bytes sent to address 1 came back unchanged, the last 54.8 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        c.script(*bench.line);
        doctor::Probe probe = bench.probe();
        const doctor::CheckResult r = doctor::CheckEcho(probe);
        EXPECT_EQ(r.verdict, c.verdict);
        EXPECT_EQ(r.detail.rfind(c.detail, 0), 0u) << r.detail;
        EXPECT_EQ(r.advice.empty(), c.verdict == Verdict::Ok);
    }
}

TEST(DoctorEcho, AFailedEchoSkipsTheChecksThatNeedOne) {
    Bench bench;
    bench.devices.push_back({});
    bench.line->setEcho(false);
    const doctor::Report report = bench.run();
    ASSERT_EQ(report.checks.size(), 7u);
    EXPECT_EQ(bench.check(report, "echo").verdict, Verdict::Fail);
    for (const char* name : {"baud", "checksum", "timing", "clash", "encryption"})
        EXPECT_EQ(bench.check(report, name).verdict, Verdict::Skipped) << name;
    EXPECT_EQ(doctor::ExitCode(report), 1);
}

// One device with a fault of its timing or its form; the whole run's verdicts and exit code.
TEST(DoctorRun, EachDeviceFaultHasItsVerdict) {
    struct Case {
        const char* name;
        std::vector<FakeDevice> devices;
        const char* check;
        Verdict verdict;
        int exitCode;
    };
    const Case cases[] = {
        {"healthy", {{}}, "timing", Verdict::Ok, 0},
        {"gaps over 10 ms", {{.gapMs = 20}}, "timing", Verdict::Warn, 0},
        {"gaps over 50 ms", {{.gapMs = 60}}, "timing", Verdict::Fail, 1},
        {"late replies", {{.delayMs = 80}}, "timing", Verdict::Warn, 0},
        {"CRC-16 form", {{.address = 40, .form = ChecksumForm::Crc16}}, "checksum", Verdict::Warn, 0},
        {"8-bit form", {{.address = 40}}, "checksum", Verdict::Ok, 0},
        {"two at one address",
         {{.address = 3}, {.address = 3, .serial = 0x123457}},
         "clash",
         Verdict::Fail,
         1},
        {"one at each address", {{.address = 3}, {.address = 5}}, "clash", Verdict::Ok, 0},
        {"found at another rate", {{.baud = 19200}}, "baud", Verdict::Warn, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        bench.devices = c.devices;
        const doctor::Report report = bench.run();
        const doctor::CheckResult& r = bench.check(report, c.check);
        EXPECT_EQ(r.verdict, c.verdict) << r.detail;
        EXPECT_EQ(doctor::ExitCode(report), c.exitCode) << doctor::SummaryText(report);
        std::set<std::uint8_t> addresses;
        for (const FakeDevice& d : c.devices) addresses.insert(d.address);
        ASSERT_EQ(report.devices.size(), addresses.size());
        EXPECT_EQ(report.baud, c.devices.front().baud);
    }
}

TEST(DoctorRun, TimingMeasuresDelaysAndGapsInVirtualTime) {
    Bench bench;
    bench.devices.push_back({.delayMs = 7, .gapMs = 20});
    const doctor::Report report = bench.run();
    ASSERT_EQ(report.devices.size(), 1u);
    const doctor::DeviceReport& d = report.devices.front();
    ASSERT_TRUE(d.replyDelayMs);
    EXPECT_NEAR(d.replyDelayMs->min, 7, 0.01);
    EXPECT_NEAR(d.replyDelayMs->max, 7, 0.01);
    EXPECT_NEAR(d.maxGapMs, 20, 0.01);
    EXPECT_EQ(d.polls, doctor::kTimingPolls);
    EXPECT_EQ(d.lost, 0);
    EXPECT_NE(bench.check(report, "timing").advice.find("pauses 20.0 ms"), std::string::npos);
}

TEST(DoctorRun, ClashNamesTheAddressAndTheAnswersToAClashPoll) {
    Bench bench;
    bench.devices = {{.address = 3}, {.address = 3, .serial = 0x123457}};
    const doctor::Report report = bench.run();
    const doctor::CheckResult& r = bench.check(report, "clash");
    EXPECT_EQ(r.detail,
              "address 3: 1 replies failed their checksum behind a clean echo, 2 answers to an "
              "address clash poll");
    EXPECT_EQ(r.advice,
              "Two devices share address 3: give each a free address (address random and address change, "
              "headers 250 and 251: cctalk address resolve).");
}

// The command it advises must speak the clashing devices' checksum form, or it finds nothing.
TEST(DoctorRun, ClashAdviceInCrc16NamesTheForm) {
    Bench bench;
    bench.devices = {{.address = 7, .form = ChecksumForm::Crc16},
                     {.address = 7, .form = ChecksumForm::Crc16, .serial = 0x123457}};
    const doctor::Report report = bench.run();
    const doctor::CheckResult& r = bench.check(report, "clash");
    EXPECT_EQ(r.verdict, Verdict::Fail) << r.detail;
    EXPECT_NE(r.advice.find("share address 7:"), std::string::npos) << r.advice;
    EXPECT_NE(r.advice.find("cctalk --crc16 address resolve)"), std::string::npos) << r.advice;
}

TEST(DoctorBaud, NoDeviceFailsAndTheSearchStaysBounded) {
    Bench bench;
    // Not where the search looks, at a rate it does not try.
    bench.devices.push_back({.address = 77, .baud = 2400});
    const doctor::Report report = bench.run(19200);
    const doctor::CheckResult& r = bench.check(report, "baud");
    EXPECT_EQ(r.verdict, Verdict::Fail);
    EXPECT_EQ(r.detail,
              "no device answered an address poll or a simple poll at 19200, 9600, 38400, 57600, 115200, "
              "4800 baud");
    EXPECT_EQ(bench.check(report, "timing").verdict, Verdict::Skipped);
    EXPECT_FALSE(report.baud);
    EXPECT_EQ(bench.line->baudRate(), 19200);  // left at the rate it started with
    EXPECT_LT(bench.line->nowMs() - bench.startMs, 20000);
    EXPECT_EQ(doctor::ExitCode(report), 1);
}

TEST(DoctorRun, APortThatVanishesEndsTheRunWithTheChecksSoFar) {
    Bench bench;
    bench.devices.push_back({});
    bench.closeAfterFrames = 4;  // the echo check's three frames, then the address poll
    const doctor::Report report = bench.run();
    EXPECT_TRUE(report.lineGone);
    EXPECT_EQ(doctor::ExitCode(report), 2);
    ASSERT_EQ(report.checks.size(), 2u);
    EXPECT_EQ(report.checks[1].name, "echo");
    // Nothing was waited for after the port went.
    EXPECT_LT(bench.line->nowMs() - bench.startMs, 3000);
}

// A line that never stops sending: every read ends by its byte count or its time.
TEST(DoctorExchange, ABabblingLineBoundsEveryRead) {
    for (const bool collecting : {false, true}) {
        Bench bench;
        std::vector<std::uint8_t> flood(100000, 0xFF);
        bench.line->setBytePeer([&](FakeLine& l, std::uint8_t) {
            if (l.pendingRx() < 10) l.deliver(flood, 0, 0.5);
        });
        bench.line->setEcho(false);
        doctor::ExchangeWaits waits;
        if (collecting) waits.windowMs = 1100;
        const double start = bench.line->nowMs();
        const doctor::Exchange ex = doctor::RunExchange(
            bench.link, [&] { return bench.line->nowMs(); }, cctalk::MakeRequest(2, 254), waits);
        EXPECT_EQ(ex.echo.size(), 5u);
        EXPECT_EQ(ex.reply.size(), collecting ? doctor::kMaxCollected : 260u);
        EXPECT_LT(bench.line->nowMs() - start, 1200);
    }
    Bench bench;
    bench.line->setBytePeer([](FakeLine& l, std::uint8_t) {
        if (l.pendingRx() < 10) l.deliver(std::vector<std::uint8_t>(100000, 0x55), 0, 0.5);
    });
    const doctor::Report report = bench.run();
    EXPECT_LT(bench.line->nowMs() - bench.startMs, 60000);
    EXPECT_EQ(doctor::ExitCode(report), 1);
}

TEST(DoctorReport, JsonHoldsEveryCheckAndDevice) {
    doctor::Report report;
    report.baud = 9600;
    report.checks = {{"echo", Verdict::Ok, "all \"5\" back", {}},
                     {"clash", Verdict::Fail, "two", "move one"}};
    doctor::DeviceReport d;
    d.address = 40;
    d.checksum = ChecksumForm::Crc16;
    d.replyDelayMs = doctor::DelayStats{1, 2, 3.5};
    d.maxGapMs = 0.25;
    d.lost = 2;
    report.devices = {d, doctor::DeviceReport{}};
    EXPECT_EQ(
        doctor::ReportJson(report),
        "{\"baud\":9600,\"checks\":[{\"name\":\"echo\",\"verdict\":\"ok\",\"detail\":\"all \\\"5\\\" back\","
        "\"advice\":null},{\"name\":\"clash\",\"verdict\":\"fail\",\"detail\":\"two\",\"advice\":\"move "
        "one\"}],\"devices\":[{\"address\":40,\"checksum\":\"crc16\",\"reply_delay_ms\":{\"min\":1.000,"
        "\"median\":2.000,\"max\":3.500},\"max_gap_ms\":0.250,\"lost\":2},{\"address\":0,\"checksum\":"
        "\"sum8\",\"reply_delay_ms\":null,\"max_gap_ms\":0.000,\"lost\":0}]}");
    EXPECT_EQ(doctor::SummaryText(report),
              "summary: echo ok, clash fail\nfirst thing to do (clash): move one\n");
}

}  // namespace

// A device answering in a cipher the host does not speak: every reply at 40 fits the CRC-16 shape
// and fails, which is encryption and not a clash; 41 answers in clear and is left alone.
TEST(DoctorEncryption, RepliesFailingTheirCrcAgainAndAgainAreEncryptedNotAClash) {
    serial::Sio sio(serial::FakeLineFactory());
    sio.SioReset(0, 1024, 1024);
    auto* line = static_cast<FakeLine*>(sio.line(0));
    line->setFramePeer([](const std::vector<std::uint8_t>& frame) -> std::vector<std::uint8_t> {
        if (frame[0] == 40) return {1, 0, 0x5e, 0x95, 0x33};
        if (frame[0] == 41) return Framed({1, 0, 0, 0}, ChecksumForm::Crc16);
        return {};
    });
    std::uint8_t port = 0;
    cctalk::Link link{sio, port};
    doctor::Probe probe{link, [line] { return line->nowMs(); }};
    const doctor::CheckResult r = doctor::CheckEncryption(probe, {40, 41}, {});
    EXPECT_EQ(r.verdict, Verdict::Warn);
    EXPECT_EQ(
        r.detail,
        "address 40: encrypted (protocol level): 3 replies in the CRC-16 form fit and fail their CRC behind "
        "a clean echo");
    EXPECT_NE(r.advice.find("cctalk --crc16 --bnv CODE info 40"), std::string::npos) << r.advice;
}
