// Each conformance rule's check on the fake line, against the virtual bus's coin acceptor model with
// one fault at a time: the healthy device passes every rule, each fault fails (or warns) its rule.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>

#include "cctalk/Crc16.h"
#include "conform/Suite.h"
#include "doctor/Exchange.h"
#include "serial/FakeLine.h"
#include "vbus/devices/DeviceKinds.h"
#include "vbus/devices/SimulatedBillValidator.h"
#include "vbus/devices/SimulatedCoinAcceptor.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using conform::Verdict;

// The address of the default device and of the sessions that talk to it; expected details such as
// "address 2 does not answer" depend on it.
constexpr std::uint8_t kAddress = 2;

// Gives the characters alone, without a terminating NUL, as reply data for `replace`.
Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A device model of the virtual bus (by default its coin acceptor, powered up inhibited so no coin
// comes on its own) behind a byte-by-byte peer whose timing, framing and answers a test can bend.
struct Device {
    Device() = default;
    // The answer to an address poll is timed at 4 ms for each address step, so address 2 answers
    // after 8 ms and address 40 after 160 ms.
    Device(const std::string& kind, std::uint8_t at)
        : model(vbus::MakeDevice(kind, at, 1)), address(at), addressPollMs(4.0 * at) {}

    std::unique_ptr<vbus::DeviceModel> model = vbus::MakeDevice("coin", kAddress, 1, {}, "inhibited");
    std::uint8_t address = kAddress;
    // A header in `replace` is answered with these data instead of the model's.
    std::map<std::uint8_t, Bytes> replace;
    // Headers that get no reply at all, and headers that get a NAK. In respond() silent wins over
    // nak, and nak over replace.
    std::set<std::uint8_t> silent, nak;
    double delayMs = 2;
    double gapMs = doctor::ByteMs(9600);  // bytes back to back at 9600
    double addressPollMs = 4.0 * kAddress;
    // Kept as they arrived, before respond() changes the address or checksum of its own copy.
    std::vector<Bytes> heard;     // every whole request, in order
    bool resync = true;           // a 50 ms pause drops a half frame
    bool ignoreChecksum = false;  // answers frames whatever their checksum
    bool ignoreAddress = false;   // answers frames to any address
    bool nakUnknown = false;      // NAKs headers it does not know
    // Sees each whole request and the reply about to go; may change the reply.
    std::function<void(const Bytes& request, Bytes& reply, double nowMs)> fault;

    // Takes the frame by value because it may rewrite it. The order matters: the request is
    // recorded first, then made acceptable where a flag asks for it, then checked against the
    // overrides, and only what is left goes to the model.
    Bytes respond(Bytes frame, double nowMs) {
        heard.push_back(frame);
        if (ignoreAddress) frame[0] = address;
        // A new address makes the old checksum wrong, so it is worked out again for both flags. A
        // simple poll to 255, sent as 255 0 1 254 2, becomes 2 0 1 254 255 and the model takes it
        // as its own.
        if (ignoreChecksum || ignoreAddress) frame.back() = cctalk::Checksum(frame.data(), frame.size() - 1);
        // The overrides below apply only to valid frames sent to this very address; anything else
        // is left for the model to judge.
        const bool mine = model->accepts(frame) && frame[0] == address;
        const std::uint8_t header = frame[3];
        Bytes reply;
        if (mine && silent.count(header)) return {};
        if (mine && nak.count(header)) return model->frameReply(1, vbus::Nak());
        // The model never sees a replaced request, so a write can be acknowledged without effect.
        // With 231 replaced by empty data, 165 90 is written and 230 still reads 0 0.
        if (mine && replace.count(header)) return model->frameReply(1, vbus::Ack(replace[header]));
        reply = model->reply(frame, nowMs);
        // Only a request the model met with silence gets this NAK, and only if it was valid and
        // for this address, so bad checksums and other addresses stay silent.
        if (reply.empty() && mine && nakUnknown) reply = model->frameReply(1, vbus::Nak());
        return reply;
    }

    // Collects the bytes of a request and delivers the reply in the line's virtual time. The peer
    // keeps a pointer to this device, so the device must neither move nor go away while bytes are
    // still being sent. The fields are read for each frame, so changes made after attaching count
    // too.
    void attach(serial::FakeLine& line) {
        line.setBytePeer([this](serial::FakeLine& l, std::uint8_t byte) {
            if (!m_frame.empty() && resync && l.nowMs() - m_lastMs > 50) m_frame.clear();
            m_lastMs = l.nowMs();
            m_frame.push_back(byte);
            // A frame is five bytes (address, length, source, header, checksum) plus the data
            // counted in its second byte: 5 for a simple poll, 7 for a 231 with two mask bytes.
            // The length may be read only once two bytes are there.
            if (m_frame.size() < 2 || m_frame.size() < std::size_t(m_frame[1]) + 5) return;
            const Bytes frame = std::move(m_frame);
            // A moved-from vector has no promised content, so it is cleared before the next
            // request is collected in it.
            m_frame.clear();
            Bytes reply = respond(frame, l.nowMs());
            // Runs even when there is no reply. It has the last word, so it can also empty the
            // reply to make the device silent.
            if (fault) fault(frame, reply, l.nowMs());
            if (reply.empty()) return;
            const bool poll = frame[3] == 253 || frame[3] == 252;
            // An address poll (253) waits its own time and an address clash (252) a fixed 100 ms;
            // other headers wait delayMs.
            l.deliver(reply, frame[3] == 253 ? addressPollMs : poll ? 100 : delayMs, gapMs);
        });
    }

private:
    Bytes m_frame;
    // When the last byte came in, in virtual time; the gap since then decides whether a half frame
    // is dropped.
    double m_lastMs = 0;
};

// Every rule passes; an optional group the model does not offer may be unsupported.
void ExpectConformant(const conform::SuiteReport& report) {
    for (const auto& r : report.results) {
        SCOPED_TRACE(r.id + ": " + r.detail);
        // Matches ids that begin with "group.", the only ones where unsupported is accepted.
        if (r.id.rfind("group.", 0) == 0)
            EXPECT_TRUE(r.verdict == Verdict::Pass || r.verdict == Verdict::Unsupported);
        else
            EXPECT_EQ(r.verdict, Verdict::Pass);
    }
}

// One coin acceptor on a fake line, with a session whose clock is the line's own virtual time, so
// waits and time-outs do not depend on the speed of the host.
class ConformRules : public ::testing::Test {
protected:
    void SetUp() override {
        // The port is opened first, because fake() and the session work on the line behind it.
        ASSERT_EQ(sio.SioReset(port, 1024, 1024), 0);
        device.attach(fake());
        // Each call reports eventsPerCall errors to the model, since an error moves the event
        // counter without any coin. The count is read at the time of the call. The cast holds only
        // while the device is a coin acceptor.
        session.makeEvent = [this] {
            for (int i = 0; i < eventsPerCall; ++i)
                static_cast<vbus::SimulatedCoinAcceptor&>(*device.model).reportError(1, fake().nowMs());
            return std::string();
        };
    }
    // The cast is right because sio is built with the fake line factory.
    serial::FakeLine& fake() { return *static_cast<serial::FakeLine*>(sio.line(port)); }
    // An empty list runs each rule that applies to the device's kind.
    conform::SuiteReport run(std::vector<std::string> rules = {}) {
        conform::SuiteSettings settings;
        settings.rules = std::move(rules);
        return conform::RunSuite(session, settings);
    }
    // Null when the rule has no result. The pointer goes into the report, so it is good only as
    // long as the report is.
    static const conform::RuleResult* Find(const conform::SuiteReport& report, const std::string& id) {
        for (const auto& r : report.results)
            if (r.id == id) return &r;
        return nullptr;
    }

    // The order of declaration matters: the link is built from sio and port, and the session from
    // the link.
    serial::Sio sio{serial::FakeLineFactory()};
    std::uint8_t port = 0;
    cctalk::Link link{sio, port};
    conform::Session session{link, [this] { return fake().nowMs(); }, kAddress, 9600};
    Device device;
    int eventsPerCall = 1;
};

TEST_F(ConformRules, AHealthyCoinAcceptorPassesEveryRuleAndKeepsItsSettings) {
    // Settings of its own, so writing them back is seen: four channels open, master accepting.
    ASSERT_TRUE(session.request(231, {0x0F, 0x00}).ack());
    ASSERT_TRUE(session.request(228, {1}).ack());
    const conform::SuiteReport report = run();
    EXPECT_TRUE(report.answered);
    EXPECT_EQ(report.kind, conform::kCoin);
    EXPECT_EQ(report.device.category, "Coin Acceptor");
    EXPECT_EQ(report.device.serial, "655361");
    ExpectConformant(report);
    // Every rule of the table that applies to a coin acceptor ran.
    std::size_t applies = 0;
    // A rule's kinds are bits, so one rule can serve several kinds of device. When no rules are
    // named, those for other kinds are left out of the results instead of being listed as skipped.
    for (const conform::Rule& rule : conform::Rules()) applies += (rule.kinds & conform::kCoin) != 0;
    EXPECT_EQ(report.results.size(), applies);
    EXPECT_EQ(report.exitCode(), 0);
    // The reset put everything back to inhibited; the suite wrote the settings it found back.
    EXPECT_EQ(session.request(230).data, (Bytes{0x0F, 0x00}));
    EXPECT_EQ(session.request(227).data, (Bytes{1}));
    // One entry for the inhibit mask and one for the master inhibit, the two settings changed
    // above.
    EXPECT_EQ(report.restored.size(), 2u);
    // Every wait was bounded: the whole suite in virtual time, the rules that wait on purpose included.
    EXPECT_LT(report.ms, 15000);
}

// The bill validator's own headers: 156 asks for the country of bill type 1, the operating mode is
// written back as found, and events come from its own event codes.
TEST(ConformBillRules, AHealthyBillValidatorPassesAndGetsItsModeBack) {
    serial::Sio sio{serial::FakeLineFactory()};
    ASSERT_EQ(sio.SioReset(0, 1024, 1024), 0);
    auto& line = *static_cast<serial::FakeLine*>(sio.line(0));
    std::uint8_t port = 0;
    cctalk::Link link{sio, port};
    Device d("bill", 40);
    d.addressPollMs = 160;
    d.attach(line);
    conform::Session s{link, [&line] { return line.nowMs(); }, 40, 9600};
    // The events come from the bill validator's own model; the cast matches the "bill" kind given
    // above.
    s.makeEvent = [&] {
        static_cast<vbus::SimulatedBillValidator&>(*d.model).reportEvent(2, line.nowMs());
        return std::string();
    };
    // Found inhibited, master off and escrow only: a reset would change all three.
    ASSERT_TRUE(s.request(231, {0, 0}).ack());
    ASSERT_TRUE(s.request(228, {0}).ack());
    ASSERT_TRUE(s.request(153, {2}).ack());
    const conform::SuiteReport report = conform::RunSuite(s, {});
    EXPECT_EQ(report.kind, conform::kBill);
    ExpectConformant(report);
    bool askedCountry = false;
    // Looks for a 156 whose data are the two letters EU. The length is tested before the data
    // bytes are read, as a request without data has nothing but a checksum at index 4.
    for (const Bytes& f : d.heard)
        askedCountry = askedCountry || (f[3] == 156 && f[1] == 2 && f[4] == 'E' && f[5] == 'U');
    EXPECT_TRUE(askedCountry);
    // Each setting is read with the partner of the header that wrote it: 230 for 231, 227 for 228
    // and 152 for 153.
    EXPECT_EQ(s.request(230).data, (Bytes{0, 0}));
    EXPECT_EQ(s.request(227).data, (Bytes{0}));
    EXPECT_EQ(s.request(152).data, (Bytes{2}));
}

TEST_F(ConformRules, EachFaultBreaksItsRule) {
    // One way to break a device: the only rule to run, the change to make, the verdict expected
    // and a piece of text its detail must contain. A rule may appear more than once, as
    // timing.byte-gap does with 5 ms for a warning and 15 ms for a failure.
    struct Case {
        const char* rule;
        std::function<void(Device&, int& eventsPerCall)> breakIt;
        Verdict verdict;
        const char* detail;
    };
    // Rewrites the reply to one header.
    auto replyTo = [](std::uint8_t header, std::function<void(Bytes & reply, double nowMs)> change) {
        // Captures by copy, because the returned function is kept in the device after this
        // helper's arguments are gone. A missing reply stays missing.
        return [header, change](const Bytes& request, Bytes& reply, double nowMs) {
            if (request[3] == header && !reply.empty()) change(reply, nowMs);
        };
    };
    // The counter is the first data byte, after the four bytes at the head of the frame. The
    // checksum is made right again, so that the rule judges the counter and not a damaged frame.
    auto counterIs = [](Bytes& reply, std::uint8_t counter) {
        reply[4] = counter;
        reply.back() = cctalk::Checksum(reply.data(), reply.size() - 1);
    };
    const Case cases[] = {
        {"frame.ack", [](Device& d, int&) { d.nak.insert(254); }, Verdict::Fail, "254 got a NAK"},
        {"frame.silent-bad-checksum", [](Device& d, int&) { d.ignoreChecksum = true; }, Verdict::Fail,
         "came back to a simple poll with its checksum off by one"},
        {"frame.silent-other-address", [](Device& d, int&) { d.ignoreAddress = true; }, Verdict::Fail,
         "5 bytes came back to a simple poll to address 255"},
        {"frame.silent-unknown-header", [](Device& d, int&) { d.nakUnknown = true; }, Verdict::Fail,
         "a NAK came back to header 10"},
        {"frame.resync", [](Device& d, int&) { d.resync = false; }, Verdict::Fail,
         "the half frame was still held"},
        {"frame.checksum-form",
         [&](Device& d, int&) {
             d.fault = [](const Bytes& request, Bytes& reply, double) {
                 if (request[3] != 254 || reply.empty()) return;
                 reply[2] = 0;
                 // The CRC is worked out before either half is stored. The low byte goes where the
                 // source address was and the high byte where the checksum was, so 0x1234 puts
                 // 0x34 at index 2 and 0x12 at the end, and the length stays the same.
                 const std::uint16_t crc = cctalk::FrameCrc16(reply.data(), reply.size() - 1);
                 reply[2] = crc & 0xFF;
                 reply.back() = crc >> 8;
             };
         },
         Verdict::Fail, "8-bit poll answered in CRC-16"},
        {"timing.byte-gap", [](Device& d, int&) { d.gapMs += 5; }, Verdict::Warn, "largest gap 5.0 ms"},
        {"timing.byte-gap", [](Device& d, int&) { d.gapMs += 15; }, Verdict::Fail, "largest gap 15.0 ms"},
        {"timing.simple-poll", [](Device& d, int&) { d.delayMs = 30; }, Verdict::Warn,
         "to 29.0 ms over 20 polls"},
        {"category.known", [](Device& d, int&) { d.replace[245] = Text("coin acceptor"); }, Verdict::Fail,
         "is not spelt as the standard's 'Coin Acceptor'"},
        {"category.known", [](Device& d, int&) { d.replace[245] = Text("Coin Counter"); }, Verdict::Fail,
         "'Coin Counter' is not a standard category"},
        {"minimum.229", [](Device& d, int&) { d.silent.insert(229); }, Verdict::Fail, "229 got no reply"},
        {"minimum.230", [](Device& d, int&) { d.nak.insert(230); }, Verdict::Fail, "230 got a NAK"},
        {"length.242",
         [](Device& d, int&) {
             d.replace[242] = {1, 2};
         },
         Verdict::Fail, "2 data bytes, the standard's layout has 3"},
        {"length.232",
         [](Device& d, int&) {
             d.replace[232] = {0, 0, 0};
         },
         Verdict::Fail, "has 1 to 2"},
        {"ascii.192",
         [](Device& d, int&) {
             // Positions in the detail count from one, so the first NUL, at index 2, is reported
             // as byte 3.
             d.replace[192] = {'V', 'B', 0, 0};
         },
         Verdict::Fail, "a NUL at byte 3 of 4"},
        {"ascii.184", [](Device& d, int&) { d.replace[184] = {'E', 'U', 0x80, '.', '.', '.'}; },
         Verdict::Fail, "byte 3 is 128"},
        {"group.sorter", [](Device& d, int&) { d.silent.insert(188); }, Verdict::Fail,
         "221, 209 answered, but not 188"},
        {"group.dates",
         [](Device& d, int&) {
             // With all three headers silent the group counts as not offered. In the sorter case
             // above only one of three is silent, and that half-offered group fails.
             d.silent.insert({196, 195, 170});
         },
         Verdict::Unsupported, "no answer to 196, 195, 170"},
        {"group.storage",
         [](Device& d, int&) {
             d.replace[216] = {2, 1, 16, 1, 16};
             d.silent.insert(215);
         },
         Verdict::Fail, "216 offers read blocks, but 215 got no reply"},
        {"inhibit.round-trip", [](Device& d, int&) { d.replace[231] = {}; }, Verdict::Fail,
         "231 wrote 165 90, 230 read back 0 0"},
        {"mdces.address-poll", [](Device& d, int&) { d.addressPollMs = 300; }, Verdict::Warn,
         "not about 8.0 ms"},
        {"mdces.address-poll", [](Device& d, int&) { d.silent.insert(253); }, Verdict::Fail,
         "no answer within"},
        {"mdces.clash",
         [&](Device& d, int&) {
             // An address clash is answered with the bare address byte; doubling it gives 2 2, as
             // if two devices shared the address.
             d.fault = replyTo(252, [](Bytes& reply, double) { reply.push_back(reply[0]); });
         },
         Verdict::Fail, "2 bytes came back (2 2): more than one answer"},
        {"events.counter-step", [](Device&, int& events) { events = 2; }, Verdict::Fail,
         "one event moved the counter 0 -> 2"},
        {"events.wrap",
         [&](Device& d, int&) {
             // Held by a shared pointer so that copies of the fault function go on using the same
             // value; -1 means no counter has been seen yet.
             auto last = std::make_shared<int>(-1);
             d.fault = replyTo(229, [last, counterIs](Bytes& reply, double) {
                 // The model goes from 255 to 1, and this turns that 1 into 0. The changed value
                 // is what gets remembered, so a later poll shows the model's own counter again.
                 if (*last == 255 && reply[4] == 1) counterIs(reply, 0);
                 *last = reply[4];
             });
         },
         Verdict::Fail, "the event after 255 left the counter at 0"},
        {"events.counter-after-reset",
         [&](Device& d, int&) {
             auto reset = std::make_shared<bool>(false);
             d.fault = [reset, counterIs](const Bytes& request, Bytes& reply, double) {
                 // From the reset on, each counter read says 7, whatever the model holds; reads
                 // before it are left alone.
                 if (request[3] == 1) *reset = true;
                 if (request[3] == 229 && *reset && !reply.empty()) counterIs(reply, 7);
             };
         },
         Verdict::Fail, "counter 7 after the reset"},
        {"events.counter-after-reset",
         [&](Device& d, int&) {
             auto quietUntil = std::make_shared<double>(-1);
             d.fault = [quietUntil](const Bytes& request, Bytes& reply, double nowMs) {
                 // Tested before the reset sets the time, so the reset itself is still
                 // acknowledged. The silence then lasts 6000 ms, longer than the 5 s the rule
                 // allows.
                 if (nowMs < *quietUntil) reply.clear();
                 if (request[3] == 1) *quietUntil = nowMs + 6000;
             };
         },
         Verdict::Fail, "no answer to a simple poll within 5 s of the reset"},
        {"reset.ack", [](Device& d, int&) { d.nak.insert(1); }, Verdict::Fail, "1 got a NAK"},
        {"minimum.1", [](Device& d, int&) { d.silent.insert(1); }, Verdict::Fail, "1 got no reply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " " + c.detail);
        // A fresh line and device for each case.
        serial::Sio caseSio{serial::FakeLineFactory()};
        ASSERT_EQ(caseSio.SioReset(0, 1024, 1024), 0);
        auto& line = *static_cast<serial::FakeLine*>(caseSio.line(0));
        cctalk::Link caseLink{caseSio, port};
        Device d;
        int events = 1;
        // May change the device or the number of events; makeEvent below refers to the same
        // variable, so it sees the change.
        c.breakIt(d, events);
        d.attach(line);
        conform::Session s{caseLink, [&line] { return line.nowMs(); }, kAddress, 9600};
        s.makeEvent = [&] {
            for (int i = 0; i < events; ++i)
                static_cast<vbus::SimulatedCoinAcceptor&>(*d.model).reportError(1, line.nowMs());
            return std::string();
        };
        conform::SuiteSettings settings;
        // Only the rule under test runs, so the single result is its own and other rules upset by
        // the same fault do not matter here.
        settings.rules = {c.rule};
        const conform::SuiteReport report = conform::RunSuite(s, settings);
        ASSERT_EQ(report.results.size(), 1u);
        EXPECT_EQ(report.results[0].verdict, c.verdict) << report.results[0].detail;
        EXPECT_NE(report.results[0].detail.find(c.detail), std::string::npos) << report.results[0].detail;
        // A warning is reported but leaves the exit code at 0; only a failure makes it 1.
        EXPECT_EQ(report.exitCode(), c.verdict == Verdict::Fail ? 1 : 0);
    }
}

TEST_F(ConformRules, AStopSkipsTheRestAndStillWritesTheSettingsBack) {
    ASSERT_TRUE(session.request(231, {0x0F, 0x00}).ack());
    conform::SuiteSettings settings;
    // Named out of order on purpose: they run in the table's order, frame.ack, reset.ack,
    // minimum.1, so the last one is left over when the stop comes.
    settings.rules = {"minimum.1", "reset.ack", "frame.ack"};
    int asked = 0;
    // Stopped after the reset: the mask it cleared must still come back.
    settings.stop = [&asked] { return ++asked > 2; };
    const auto report = conform::RunSuite(session, settings);
    ASSERT_EQ(report.results.size(), 3u);
    EXPECT_EQ(report.results[1].id, "reset.ack");
    EXPECT_EQ(report.results[1].verdict, Verdict::Pass);
    EXPECT_EQ(report.results[2].id, "minimum.1");
    EXPECT_EQ(report.results[2].verdict, Verdict::Skipped);
    EXPECT_EQ(report.results[2].detail, "interrupted");
    EXPECT_TRUE(report.interrupted);
    // 130 is the shell's usual code for a program ended by Ctrl-C: 128 plus 2, the number of
    // SIGINT.
    EXPECT_EQ(report.exitCode(), 130);
    EXPECT_EQ(session.request(230).data, (Bytes{0x0F, 0x00}));
}

TEST_F(ConformRules, EventRulesAreSkippedWithoutAWayToMakeEvents) {
    // An empty function tells the suite that it has no means to cause an event; the detail must
    // then name the option that would give it one.
    session.makeEvent = nullptr;
    const auto report = run({"events.counter-step", "events.wrap"});
    for (const auto& r : report.results) {
        EXPECT_EQ(r.verdict, Verdict::Skipped) << r.id;
        EXPECT_NE(r.detail.find("--control SOCKET"), std::string::npos) << r.detail;
    }
}

TEST_F(ConformRules, ARuleNamedForAnotherKindIsSkippedAndUnknownIdsAreFound) {
    // A rule asked for by name is listed even when it does not apply, so the user sees why it did
    // not run.
    const auto report = run({"minimum.172", "frame.ack"});
    ASSERT_EQ(report.results.size(), 2u);
    EXPECT_EQ(report.results[0].id, "frame.ack");  // in the table's order
    EXPECT_EQ(report.results[1].verdict, Verdict::Skipped);
    EXPECT_EQ(report.results[1].detail, "does not apply to the category Coin Acceptor");
    // Returns just the ids that are not in the table, in the order they were given.
    EXPECT_EQ(conform::UnknownRuleIds({"frame.ack", "frame.nope", "minimum.999"}),
              (std::vector<std::string>{"frame.nope", "minimum.999"}));
}

TEST_F(ConformRules, AnAddressThatNeverAnswersSkipsEveryRuleAndFails) {
    // Without a peer the requests still go out, but nothing ever comes back.
    fake().setBytePeer(nullptr);
    const auto report = run({"frame.ack", "reset.ack"});
    EXPECT_FALSE(report.answered);
    ASSERT_EQ(report.results.size(), 2u);
    for (const auto& r : report.results) EXPECT_EQ(r.detail, "address 2 does not answer");
    // No rule has failed here, yet a device that does not answer must not end with 0.
    EXPECT_EQ(report.exitCode(), 1);
}

TEST_F(ConformRules, GarbageToEveryFrameIsJudgedRuleByRuleAndEnds) {
    // The fixed seed gives the same junk in each run, so a failure can be repeated.
    std::mt19937 random(7);
    // The lambda is mutable because it keeps the half-received request in its own capture. It
    // counts bytes as Device::attach() does, but answers each whole frame with seven random bytes,
    // whatever was asked.
    fake().setBytePeer([&random, frame = Bytes()](serial::FakeLine& line, std::uint8_t byte) mutable {
        frame.push_back(byte);
        if (frame.size() < 2 || frame.size() < std::size_t(frame[1]) + 5) return;
        frame.clear();
        Bytes junk(7);
        for (auto& b : junk) b = static_cast<std::uint8_t>(random());
        line.deliver(junk, 2, 1);
    });
    conform::SuiteSettings settings;
    settings.category = conform::kCoin;  // the device cannot say what it is
    const auto report = conform::RunSuite(session, settings);
    // Bytes that make no valid frame still show that something is there, so the rules are run and
    // judged instead of all being skipped.
    EXPECT_TRUE(report.answered);
    EXPECT_EQ(report.kind, conform::kCoin);
    EXPECT_EQ(Find(report, "frame.ack")->verdict, Verdict::Fail);
    EXPECT_EQ(Find(report, "minimum.229")->verdict, Verdict::Fail);
    // No rule may take random bytes for a correct reply; even one pass would mean that a check is
    // too loose.
    EXPECT_EQ(report.count(Verdict::Pass), 0) << conform::RuleResult{}.id;
    EXPECT_LT(report.ms, 120000);
}

}  // namespace
