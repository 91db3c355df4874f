// The service verbs on the fake line: each one's main path, a device that refuses or reads back
// something else, and a silent device; the words refused before anything is sent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "cli/CliRun.h"
#include "cli/ServiceCommands.h"
#include "devices/ServiceJobs.h"
#include "devices/TeachJob.h"
#include "serial/FakeLine.h"
#include "tests/support/FakeLineCli.h"
#include "tests/support/ScriptedDevice.h"

namespace cli {
namespace {

using testsupport::Ack;
using testsupport::AckText;
using testsupport::Answer;
using testsupport::Nak;
using testsupport::ScriptedDevice;
using testsupport::Silent;
using Bytes = std::vector<std::uint8_t>;

// The tests put a scripted device on the fake line, run a verb's Run function against link and io,
// then compare the exit code, the text in out and err, and often the requests the device recorded.
// A device is either a ScriptedDevice handed to plug(), or a small functor set as the line's frame
// peer when its address or rate must change during the exchange. Silence comes from a Silent
// answer to one header, or from a device at address 9 while the verb asks address 2. Runs within a
// test share out and err, so clear() goes between them. Only the table of refused command lines
// goes through RunCli with streams of its own.
class ServiceCli : public testsupport::FakeLineCli {
protected:
    // Drops the text of the run before, so that a substring search cannot be satisfied by old
    // output. It resets the text only; the streams' state flags stay as they are.
    void clear() {
        out.str("");
        err.str("");
    }
};

TEST(ServiceCommandLines, BadWordsExit2WithNothingSent) {
    // Each pair holds the words of a command line and a fragment its error must contain. Several
    // numbers sit just outside their range: 1 and 256 around 2..255, 17 above 1..16, and
    // 4294967296, one more than 32 bits hold.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"address", "3", "1"}, "NEW takes 2..255, not '1'"},
        {{"address", "3", "0"}, "NEW takes 2..255, not '0'"},
        {{"address", "3", "256"}, "not '256'"},
        {{"address", "3", "3"}, "already"},
        {{"sorter", "2", "--path", "3=9"}, "--path's path takes 1..8, not '9'"},
        {{"sorter", "2", "--path", "17=1"}, "--path's channel takes 1..16, not '17'"},
        {{"sorter", "2", "--default", "0"}, "--default takes 1..8"},
        {{"coin-id", "2", "3", "EU20A"}, "ID takes 6 printable characters"},
        {{"coin-id", "2", "17", "EU200A"}, "CHANNEL takes 1..16"},
        {{"pin", "2", "--enter", "4294967296"}, "--enter takes a PIN of 0..4294967295"},
        {{"pin", "2", "--enter", "12x4"}, "a 32-bit number"},
        {{"pin", "2"}, "one of --enter, --change and --clear"},
        {{"--pin", "12a", "selfcheck", "2"}, "--pin takes a PIN of 0..4294967295"},
        // Verbs that talk to the whole bus or keep PINs of their own would drop it, or send it to all.
        {{"--pin", "5", "address", "resolve"},
         "address resolve talks to every device at once: it takes no --pin"},
        {{"--pin", "5", "conform", "2"}, "conform takes no --pin"},
        {{"--pin", "5", "run", "t.yaml"}, "run takes no --pin"},
        {{"baud", "2", "--switch", "230400"}, "--switch takes a rate"},
        {{"storage", "2", "--write", "1", "0G"}, "in hex"},
        {{"storage", "2", "--read", "1", "--dump", "x"}, "exclude each other"},
    };
    for (const auto& [args, message] : cases) {
        // Fresh streams for each case, as an error left from the case before could hide a missing
        // one.
        std::ostringstream out, err;
        EXPECT_EQ(RunCli(args, out, err), 2) << args[0] << " " << message;
        EXPECT_NE(err.str().find(message), std::string::npos) << err.str();
        EXPECT_TRUE(out.str().empty());
    }
    // A PIN refused in words is not repeated.
    std::ostringstream out, err;
    // Eleven digits exceed 4294967295, so the value is refused. Other refusals quote the bad word,
    // as in "not '9'", but a mistyped PIN may be close to the real one, so it must not reach the
    // terminal.
    RunCli({"pin", "2", "--enter", "98765432101"}, out, err);
    EXPECT_EQ(err.str().find("98765432101"), std::string::npos) << err.str();
}

// A device whose address the host can move: simple poll, address change and random, and the
// bare byte of an address poll. moves=false: it acknowledges the change and stays.
struct MovableDevice {
    // The address it answers at now; an accepted 251 or 250 changes it between frames.
    std::uint8_t address = 3;
    // Where 250 sends the device. It is fixed, so a test can name the address the host has to
    // discover.
    std::uint8_t randomTo = 77;
    bool moves = true;
    // The answer to 251 alone; 250 is acknowledged whatever stands here. Anything but an ACK also
    // keeps the device where it is.
    Answer change = Ack();
    // Builds a ScriptedDevice at the current address for each frame, so a move takes effect from
    // the next frame on. Only the fields of this struct carry over from one frame to the next.
    Bytes operator()(const Bytes& frame) {
        // The address poll goes to address 0 and is answered by a lone byte, not a frame, so it
        // has to be caught before the scripted device sees it. The size test comes first because
        // frame[3] is read after it.
        if (frame.size() >= 5 && frame[0] == 0 && frame[3] == 253) return {address};
        ScriptedDevice device(address);
        device.on(254, Ack());
        device.on(251, change);
        device.on(250, Ack());
        // The reply is built before the address changes. For a move from 3 to 9, the ACK still
        // comes from 3, and 9 answers only from the next frame.
        const Bytes reply = device(frame);
        // frame[3] is the header and frame[4] the first data byte, which for 251 is the new
        // address. 250 carries no address, so it takes randomTo. An empty reply ends the test
        // before the frame is indexed.
        if (!reply.empty() && frame[0] == address && moves && change.kind == Answer::Kind::Ack) {
            if (frame[3] == 251) address = frame[4];
            if (frame[3] == 250) address = randomTo;
        }
        return reply;
    }
};

// Each case runs once for JSON and once for text. An ACK alone does not count as success: the
// device that acknowledges and stays gives exit code 1 and verified false, just as a refusal or
// silence does.
TEST_F(ServiceCli, AddressChangeIsVerifiedWhereTheDeviceNowAnswers) {
    struct Case {
        const char* name;
        bool moves;
        Answer change;
        int code;
        const char* json;
        const char* words;  // on stdout for 0, on stderr otherwise
    };
    const Case cases[] = {
        {"moved", true, Ack(), 0, R"({"address":3,"new_address":9,"verified":true})", "3 -> 9: verified"},
        {"acknowledged, stayed", false, Ack(), 1, R"({"address":3,"new_address":9,"verified":false})",
         "not verified (9 does not answer, 3 still answers)"},
        {"refused", true, Nak(), 1, R"({"address":3,"new_address":9,"verified":false})",
         "address change (251): refused (NAK)"},
        {"silent", true, Silent(), 1, R"("verified":false})", "no reply from address 3 (a PIN-protected"},
    };
    for (const Case& c : cases) {
        for (const bool json : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (json ? " json" : " text"));
            // A new device for each run, because a successful one leaves the device at 9 and the
            // next run starts by asking 3.
            MovableDevice device;
            device.moves = c.moves;
            device.change = c.change;
            // The peer holds a reference to this iteration's device, so it must be replaced before
            // the line is used again; the next iteration does that ahead of its run.
            fake().setFramePeer([&device](const Bytes& frame) { return device(frame); });
            clear();
            AddressOptions options;
            options.address = 3;
            options.newAddress = 9;
            options.json = json;
            EXPECT_EQ(RunAddress(link, options, io), c.code) << err.str();
            if (json) {
                EXPECT_NE(out.str().find(c.json), std::string::npos) << out.str();
            } else {
                // Searching both streams joined lets one check serve success, which writes to
                // stdout, and failure, which writes to stderr.
                EXPECT_NE((out.str() + err.str()).find(c.words), std::string::npos) << out.str() << err.str();
            }
        }
    }
}

TEST_F(ServiceCli, RandomAddressIsFoundByTheAddressPoll) {
    MovableDevice device;
    fake().setFramePeer([&device](const Bytes& frame) { return device(frame); });
    // newAddress stays unset, which leads to 250 instead of 251. The ACK to 250 does not say where
    // the device went, so the 77 in the output can come only from the byte that answers the
    // address poll.
    AddressOptions options;
    options.address = 3;
    options.json = true;
    EXPECT_EQ(RunAddress(link, options, io), 0) << err.str();
    EXPECT_EQ(out.str(), "{\"address\":3,\"new_address\":77,\"verified\":true}\n");
}

// A coin acceptor's sorter: 16 channels with paths, the default path and the override mask.
// stuck: writes are acknowledged and change nothing.
ScriptedDevice Sorter(bool stuck = false) {
    ScriptedDevice device(2);
    // Seventeen entries let channels 1..16 index the array directly; entry 0 belongs to no
    // channel. The handlers share ownership of the state because they outlive this function inside
    // the returned device.
    auto paths = std::make_shared<std::array<std::uint8_t, 17>>();
    paths->fill(1);
    // Entry 0 is the default path, read by 188 and written by 189. Entry 1 is the override mask,
    // read by 221 and written by 222.
    auto fixed = std::make_shared<std::array<std::uint8_t, 2>>(std::array<std::uint8_t, 2>{2, 0xFF});
    // Channels above 4 get a NAK, so a listing shows four channels although the verb accepts
    // 1..16. The path is the first of the four bytes returned.
    device.on(209, [paths](const Bytes& d) { return d.at(0) <= 4 ? Ack({(*paths)[d[0]], 0, 0, 0}) : Nak(); });
    // The data is the channel, then its path: {2, 3} sends channel 2 to path 3. When stuck, the
    // ACK still goes out, so only reading back shows that nothing was stored.
    device.on(210, [paths, stuck](const Bytes& d) {
        if (!stuck) (*paths)[d.at(0)] = d.at(1);
        return Ack();
    });
    device.on(188, [fixed](const Bytes&) { return Ack({(*fixed)[0]}); });
    device.on(189, [fixed, stuck](const Bytes& d) {
        if (!stuck) (*fixed)[0] = d.at(0);
        return Ack();
    });
    device.on(221, [fixed](const Bytes&) { return Ack({(*fixed)[1]}); });
    device.on(222, [fixed, stuck](const Bytes& d) {
        if (!stuck) (*fixed)[1] = d.at(0);
        return Ack();
    });
    return device;
}

TEST_F(ServiceCli, SorterWritesReadsBackAndShowsWhereCoinsGo) {
    ScriptedDevice device = Sorter();
    plug(device);
    SorterOptions options;
    // The options name no address here or in most tests below; the default is 2, where the device
    // sits.
    options.paths = {{2, 3}};
    options.defaultPath = 4;
    options.overrideMask = 0xFB;
    options.json = true;
    EXPECT_EQ(RunSorter(link, options, io), 0) << err.str();
    // The output is what the device holds after the writes, not an echo of the options: channel 2
    // shows the new path 3, while the untouched channels keep path 1.
    EXPECT_EQ(out.str(), R"({"paths":[{"channel":1,"path":1},{"channel":2,"path":3},{"channel":3,"path":1},)"
                         R"({"channel":4,"path":1}],"default_path":4,"override":251})"
                         "\n");
    clear();
    // Empty options write nothing and select text output, so this run only reads. The values it
    // shows are those the first run left in the device.
    options = {};
    EXPECT_EQ(RunSorter(link, options, io), 0);
    // A cleared bit marks an overridden path, with bit 0 for path 1. 0xFB is 11111011 in binary,
    // so bit 2 is clear and path 3 is the one named.
    EXPECT_EQ(out.str(),
              "paths:  1=1  2=3  3=1  4=1\ndefault path: 4\noverride: 0xFB (paths 3 overridden)\n");

    ScriptedDevice stuck = Sorter(true);
    plug(stuck);
    clear();
    options.paths = {{2, 3}};
    EXPECT_EQ(RunSorter(link, options, io), 1);
    EXPECT_NE(err.str().find("channel 2 path: wrote 3, reads back 1"), std::string::npos) << err.str();

    // Address 9 ignores frames sent to 2, while the options still ask for a write to channel 2.
    // Silence must be reported as silence and not also as a value that differs when read back.
    ScriptedDevice silent(9);
    plug(silent);
    clear();
    EXPECT_EQ(RunSorter(link, options, io), 1);
    EXPECT_NE(err.str().find("no reply from address 2"), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find("reads back"), std::string::npos) << err.str();
}

TEST_F(ServiceCli, CountersAsTheDeviceAnswersThem) {
    struct Case {
        const char* name;
        Answer reject;
        bool silent;
        int code;
        const char* json;
    };
    // One refused counter becomes null and the run still succeeds, since the device did answer.
    // Only when no counter is answered do all four turn null with exit code 1.
    const Case cases[] = {
        {"all four", Ack({3, 0, 0}), false, 0,
         R"({"insertion":65793,"accept":70000,"reject":3,"fraud":16777215})"},
        {"reject refused", Nak(), false, 0,
         R"({"insertion":65793,"accept":70000,"reject":null,"fraud":16777215})"},
        {"silent", Silent(), true, 1, R"({"insertion":null,"accept":null,"reject":null,"fraud":null})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDevice device(c.silent ? 9 : 2);
        device.on(226, Ack({1, 1, 1}));
        // Counters are three bytes, lowest first: 0x70 + 0x11 * 256 + 0x01 * 65536 = 112 + 4352 +
        // 65536 = 70000. In the opposite order the value would be 7344385, so this case pins the
        // byte order.
        device.on(225, Ack({0x70, 0x11, 0x01}));
        device.on(194, c.reject);
        device.on(193, Ack({0xFF, 0xFF, 0xFF}));
        plug(device);
        clear();
        CountersOptions options;
        options.json = true;
        EXPECT_EQ(RunCounters(link, options, io), c.code);
        EXPECT_EQ(out.str(), std::string(c.json) + "\n");
        // Checks both directions: the silent case must say "no reply", and a mere refusal must
        // not.
        EXPECT_EQ(err.str().find("no reply") != std::string::npos, c.silent) << err.str();
    }
}

TEST_F(ServiceCli, CoinIdWrittenAndReadBack) {
    struct Case {
        const char* name;
        const char* stored;  // what 184 answers after the write; nullptr: what was written
        Answer write;
        int code;
        const char* error;
    };
    const Case cases[] = {
        {"stored", nullptr, Ack(), 0, ""},
        {"reads back otherwise", "EU100A", Ack(), 1,
         "channel 3 coin id: wrote 'EU200X', reads back 'EU100A'"},
        {"silent", nullptr, Silent(), 1, "no reply from address 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDevice device(2);
        // A starting value unlike either ID in the table, so a write that stores nothing cannot
        // pass for one that did.
        auto stored = std::make_shared<std::string>("......");
        // The data is the channel byte and then the ID's characters, so the text starts at the
        // second byte. Only an acknowledged write stores anything.
        device.on(185, [&c, stored](const Bytes& d) {
            if (c.write.kind == Answer::Kind::Ack)
                *stored = c.stored ? c.stored : std::string(d.begin() + 1, d.end());
            return c.write;
        });
        // Answers with the same ID for any channel. That the right channel is written is checked
        // through the recorded 185 request.
        device.on(184, [stored](const Bytes&) { return AckText(*stored); });
        plug(device);
        clear();
        CoinIdOptions options;
        options.channel = 3;
        options.id = "EU200X";
        EXPECT_EQ(RunCoinId(link, options, io), c.code);
        EXPECT_NE(err.str().find(c.error), std::string::npos) << err.str();
        if (c.code == 0) {
            EXPECT_EQ(out.str(), "channel 3: EU200X (read back)\n");
            // Exactly one write, channel 3 followed by the six characters.
            EXPECT_EQ(device.sent(185), (std::vector<Bytes>{{3, 'E', 'U', '2', '0', '0', 'X'}}));
        }
    }
}

TEST_F(ServiceCli, PinEnteredChangedAndClearedWithoutShowingIt) {
    struct Case {
        const char* name;
        PinOptions::Action action;
        bool oldRight;  // a wrong old PIN: 219 stays silent, as a protected command does
        int code;
        const char* words;
        std::vector<Bytes> sent219;
    };
    const Case cases[] = {
        {"enter", PinOptions::Action::Enter, true, 0, "PIN entered at address 2: acknowledged", {}},
        {"change", PinOptions::Action::Change, true, 0, "PIN changed at address 2", {{0x39, 0x30, 0, 0}}},
        {"clear", PinOptions::Action::Clear, true, 0, "PIN cleared at address 2", {{0, 0, 0, 0}}},
        {"change with a wrong PIN",
         PinOptions::Action::Change,
         false,
         1,
         "the old PIN may be wrong",
         {{0x39, 0x30, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDevice device(2);
        device.on(218, Ack());
        // 218 is acknowledged even when the old PIN is wrong, so the mistake shows only when 219
        // gets no reply. That is why the expected message says the PIN may be wrong instead of
        // stating that it is.
        device.on(219, c.oldRight ? Ack() : Silent());
        plug(device);
        clear();
        PinOptions options;
        options.action = c.action;
        // Both PINs are set for every action, though only a change sends newPin. PINs travel
        // lowest byte first: 1234 is 0x04D2, sent as D2 04 00 00, and 12345 is 0x3039, sent as 39
        // 30 00 00.
        options.pin = 1234;
        options.newPin = 12345;
        EXPECT_EQ(RunPin(link, options, io), c.code);
        EXPECT_NE((out.str() + err.str()).find(c.words), std::string::npos) << out.str() << err.str();
        // Every action enters the current PIN first, and only once.
        EXPECT_EQ(device.sent(218), (std::vector<Bytes>{{0xD2, 0x04, 0, 0}}));
        EXPECT_EQ(device.sent(219), c.sent219);
        // 12345 begins with 1234, so this one search covers the old PIN and the new one.
        EXPECT_EQ((out.str() + err.str()).find("1234"), std::string::npos);
    }
}

// A device that answers only at its own rate, which 113 with operation 1 changes.
struct RatedDevice {
    // Not owned, and read at every frame, so it must be set before the device is asked anything.
    serial::FakeLine* line = nullptr;
    // The rate the line must run at for the device to answer; an accepted switch changes it when
    // follows is true.
    int rate = 9600;
    bool follows = true;  // false: acknowledges a switch and stays silent after
    // Set by an accepted switch when follows is false and never reset, so the device then stays
    // silent at every rate, including the old one.
    bool lost = false;
    Bytes operator()(const Bytes& frame) {
        // A host at another rate gets no bytes at all, not a NAK.
        if (line->baudRate() != rate || lost) return {};
        ScriptedDevice device(2);
        device.on(254, Ack());
        // The first byte selects the operation and the second, where used, is a rate code.
        // Operation 2 returns the highest code, 5, and operation 3 acknowledges the codes up to 5.
        // Operation 1 falls through to the last two lines and accepts the same codes.
        device.on(113, [this](const Bytes& d) -> Answer {
            if (d.at(0) == 0) return Ack({1});
            if (d.at(0) == 2) return Ack({5});
            if (d.at(0) == 3) return d.at(1) <= 5 ? Ack() : Nak();
            if (d.at(1) > 5) return Nak();
            return Ack();
        });
        // The reply is taken before the rate changes, so the ACK to a switch still belongs to the
        // old rate and only the next frame needs the new one.
        const Bytes reply = device(frame);
        // frame[4] is the operation and frame[5] the code. The limit of 5 must match the one in
        // the handler, or the device would move on a switch it had refused.
        if (frame.size() > 5 && frame[3] == 113 && frame[4] == 1 && frame[5] <= 5) {
            if (follows)
                rate = static_cast<int>(*devices::RateOfBaudCode(frame[5]));
            else
                lost = true;
        }
        return reply;
    }
};

TEST_F(ServiceCli, BaudAskedAndSwitchedWithTheHostFollowing) {
    RatedDevice device{&fake()};
    fake().setFramePeer([&device](const Bytes& frame) { return device(frame); });
    BaudOptions options;
    options.json = true;
    options.action = BaudOptions::Action::Maximum;
    EXPECT_EQ(RunBaud(link, options, io), 0);
    EXPECT_EQ(out.str(), "{\"address\":2,\"max_rate\":115200,\"code\":5}\n");
    clear();
    options.action = BaudOptions::Action::Supported;
    EXPECT_EQ(RunBaud(link, options, io), 0);
    // Codes 0 to 5 are acknowledged and higher ones refused, which leaves these six rates.
    EXPECT_EQ(out.str(), "{\"address\":2,\"supported\":[4800,9600,19200,38400,57600,115200]}\n");

    clear();
    options.action = BaudOptions::Action::Switch;
    options.rate = 19200;
    EXPECT_EQ(RunBaud(link, options, io), 0) << err.str();
    EXPECT_EQ(out.str(), "{\"address\":2,\"rate\":19200,\"verified\":true}\n");
    // The host's side has to move as well: the device is at 19200 now and would ignore a check
    // made at 9600.
    EXPECT_EQ(fake().baudRate(), 19200);
    EXPECT_NE(err.str().find("other devices on the line stay at their rate"), std::string::npos);

    // A device that goes quiet after the switch: the host goes back and says where it may be.
    RatedDevice quiet{&fake(), 19200, false};
    fake().setFramePeer([&quiet](const Bytes& frame) { return quiet(frame); });
    clear();
    options.rate = 38400;
    // The code of the rate the host uses before the switch, to which the line is expected to
    // return after the failure.
    options.hostBaudCode = serial::BaudCodeOfRate(19200);
    EXPECT_EQ(RunBaud(link, options, io), 1);
    EXPECT_EQ(fake().baudRate(), 19200);
    EXPECT_NE(err.str().find("the device may be at 38400 now"), std::string::npos) << err.str();
}

TEST_F(ServiceCli, TeachReportsEachCoinAndEndsAsTheDeviceSays) {
    struct Case {
        const char* name;
        std::vector<Bytes> statuses;  // 201's answers in turn, the last one again
        bool silent;
        double timeoutS;
        bool ctrlC;  // asked to stop at the second status read
        int code;
        std::vector<std::string> lines;
        bool aborts;  // 201 with 1 sent
    };
    // A status is the number of coins taught and a state: 254 is still teaching, 255 done, 253
    // error. A progress line appears only when something changes, so the repeated {1, 254} in the
    // first case adds none, and the final {3, 255} gives the closing line instead.
    const Case cases[] = {
        {"done",
         {{1, 254}, {1, 254}, {2, 254}, {3, 255}},
         false,
         60,
         false,
         0,
         {R"({"kind":"teach","taught":1,"status":"teaching"})",
          R"({"kind":"teach","taught":2,"status":"teaching"})",
          R"({"kind":"done","channel":5,"id":"EU200A"})"},
         false},
        {"error",
         {{1, 254}, {1, 253}},
         false,
         60,
         false,
         1,
         {R"({"kind":"teach","taught":1,"status":"teaching"})",
          R"({"kind":"error","channel":5,"id":"EU200A"})"},
         false},
        {"timeout",
         {{0, 254}},
         false,
         1,
         false,
         1,
         {R"({"kind":"teach","taught":0,"status":"teaching"})",
          R"({"kind":"aborted","channel":5,"id":"EU200A"})"},
         true},
        {"Ctrl+C",
         {{0, 254}},
         false,
         60,
         true,
         130,
         {R"({"kind":"teach","taught":0,"status":"teaching"})",
          R"({"kind":"aborted","channel":5,"id":"EU200A"})"},
         true},
        {"silent", {{0, 254}}, true, 60, false, 1, {R"({"kind":"error","channel":5,"id":null})"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDevice device(c.silent ? 9 : 2);
        auto next = std::make_shared<std::size_t>(0);
        bool stop = false;
        device.on(202, Ack());
        // A request with data 1 is the abort and is answered with state 252 without using up a
        // status. Before the increment, *next is 0 at the first read and 1 at the second, which is
        // when Ctrl+C is simulated.
        device.on(201, [&, next](const Bytes& d) {
            if (d.at(0) == 1) return Ack({0, 252});
            if (c.ctrlC && *next == 1) stop = true;
            // The index stops at the last entry while the counter runs on, so with four statuses
            // the reads see 0, 1, 2, 3, 3 and so on. A single {0, 254} therefore teaches forever,
            // until the timeout or the stop ends it.
            return Ack(c.statuses[std::min((*next)++, c.statuses.size() - 1)]);
        });
        device.on(184, AckText("EU200A"));
        plug(device);
        clear();
        // Differs from io only in its stop callback. Clock and wait stay those of the fixture, so
        // the timeout is measured on the same time the waits advance.
        DeviceIo stoppable{out, err, [&stop] { return stop; }, io.nowMs, io.waitMs};
        TeachOptions options;
        options.channel = 5;
        options.timeoutS = c.timeoutS;
        options.json = true;
        EXPECT_EQ(RunTeach(link, options, stoppable), c.code) << err.str();
        std::vector<std::string> lines;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
        const auto sent = device.sent(201);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), Bytes{1}), c.aborts ? 1 : 0);
        if (!c.silent) {
            // Teaching is started once, for channel 5; later requests only ask for the status.
            EXPECT_EQ(device.sent(202), std::vector<Bytes>{{5}});
        }
    }
}

// A device that goes on teaching whatever it is told: after Ctrl+C the abort goes out once, a few
// more reads at the usual pace, and the teach ends as the device left it.
TEST_F(ServiceCli, ATeachTheDeviceWillNotAbortStillEnds) {
    ScriptedDevice device(2);
    bool stop = false;
    device.on(202, Ack());
    device.on(201, [&stop](const Bytes&) {
        // Set during the first status read, so exactly one ordinary read comes before the abort.
        stop = true;
        return Ack({0, 254});
    });
    device.on(184, AckText("......"));
    plug(device);
    DeviceIo stoppable{out, err, [&stop] { return stop; }, io.nowMs, io.waitMs};
    TeachOptions options;
    options.channel = 5;
    options.json = true;
    const double startMs = fake().nowMs();
    EXPECT_EQ(RunTeach(link, options, stoppable), 130);
    const auto sent = device.sent(201);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), Bytes{1}), 1);
    // The first read, then kReadsAfterAbort requests in which the abort itself is counted.
    EXPECT_EQ(sent.size(), 1u + devices::TeachJob::kReadsAfterAbort);
    // That many requests have one gap fewer between them, and each gap must last at least the
    // normal interval; without it the reads would follow each other at once.
    EXPECT_GE(fake().nowMs() - startMs, (devices::TeachJob::kReadsAfterAbort - 1) * options.intervalMs);
    EXPECT_NE(out.str().find(R"({"kind":"teaching","channel":5,"id":"......"})"), std::string::npos)
        << out.str();
}

// Adds a device with 4 blocks of 8 bytes kept in memory, and a temporary folder for dump files.
// The handlers read memory and stuck at each request, so a test can change either after SetUp.
class StorageCli : public ServiceCli {
protected:
    void SetUp() override {
        ServiceCli::SetUp();
        m_dir = ::testing::TempDir() + "cctalk-storage-XXXXXX";
        // mkdtemp replaces the X characters in the string itself, so m_dir holds the real folder
        // name from here on.
        ASSERT_NE(mkdtemp(m_dir.data()), nullptr);
        memory->assign(4 * 8, 0);
        // Each byte equals its offset, so data shows where it came from: block 1 reads 08 to 0F,
        // and block 3 starts with hex 18.
        for (std::size_t i = 0; i < memory->size(); ++i) (*memory)[i] = static_cast<std::uint8_t>(i);
        device.on(216, Ack({2, 4, 8, 4, 8}));
        device.on(215, [this](const Bytes& d) {
            const auto at = memory->begin() + d.at(0) * 8;
            return d[0] < 4 ? Ack(Bytes(at, at + 8)) : Nak();
        });
        device.on(214, [this](const Bytes& d) {
            // Nine bytes are the block number and a full block. Data byte i goes to offset block *
            // 8 + i - 1, so {2, AA, BB} changes offsets 16 and 17 and leaves the rest of block 2
            // alone.
            if (d.at(0) >= 4 || d.size() > 9) return Nak();
            // A stuck byte: the device acknowledges, and byte 0 of block 3 never changes.
            for (std::size_t i = 1; i < d.size(); ++i)
                if (!(stuck && d[0] == 3 && i == 1)) (*memory)[d[0] * 8 + i - 1] = d[i];
            return Ack();
        });
        plug(device);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    ScriptedDevice device{2};
    std::shared_ptr<Bytes> memory = std::make_shared<Bytes>();
    bool stuck = false;
    std::string m_dir;
};

TEST_F(StorageCli, BlocksReadWrittenDumpedAndLoaded) {
    StorageOptions options;
    options.json = true;
    EXPECT_EQ(RunStorage(link, options, io), 0);
    EXPECT_EQ(out.str(),
              R"j({"memory_type":2,"memory":"permanent (limited use)","read_blocks":4,"read_bytes":8,)j"
              R"j("write_blocks":4,"write_bytes":8})j"
              "\n");
    clear();
    options.action = StorageOptions::Action::Read;
    options.block = 1;
    EXPECT_EQ(RunStorage(link, options, io), 0);
    EXPECT_EQ(out.str(), "{\"block\":1,\"data\":\"08090A0B0C0D0E0F\"}\n");

    clear();
    options.action = StorageOptions::Action::Write;
    options.block = 2;
    options.data = {0xAA, 0xBB};
    EXPECT_EQ(RunStorage(link, options, io), 0) << err.str();
    EXPECT_EQ((*memory)[16], 0xAA);

    clear();
    options.action = StorageOptions::Action::Dump;
    options.file = path("dump.bin");
    EXPECT_EQ(RunStorage(link, options, io), 0) << err.str();
    EXPECT_EQ(std::filesystem::file_size(options.file), 32u);
    // The dump passes through a file with this suffix, which must be gone once the dump is
    // complete.
    EXPECT_FALSE(std::filesystem::exists(options.file + ".partial"));

    // Zeroing the memory after the copy means that only the dump file, still named in
    // options.file, can bring the old content back.
    const Bytes before = *memory;
    memory->assign(32, 0);
    clear();
    options.action = StorageOptions::Action::Load;
    EXPECT_EQ(RunStorage(link, options, io), 0) << err.str();
    EXPECT_EQ(*memory, before);
    EXPECT_EQ(out.str(), "loaded 4 of 4 blocks, each read back\n");
}

TEST_F(StorageCli, RefusalsAndReadBacksThatDiffer) {
    struct Case {
        const char* name;
        StorageOptions::Action action;
        int block;
        Bytes data;
        std::size_t fileSize;  // written for a load
        int code;
        const char* error;
        int writes;  // 214s sent
    };
    // Exit code 2 goes with a request that does not fit the device, found before any write. Exit
    // code 1 goes with a write that was sent and then read back differently.
    const Case cases[] = {
        {"block beyond what 216 offers",
         StorageOptions::Action::Read,
         4,
         {},
         0,
         2,
         "block 4 is beyond the 4 blocks address 2 offers",
         0},
        {"too many bytes for a block", StorageOptions::Action::Write, 0, Bytes(9, 1), 0, 2,
         "9 bytes do not fit a block of 8", 0},
        {"a dump file of the wrong size",
         StorageOptions::Action::Load,
         0,
         {},
         31,
         2,
         "holds 31 bytes; address 2 takes 4 blocks of 8 bytes = 32",
         0},
        {"acknowledged but reads back otherwise",
         StorageOptions::Action::Write,
         3,
         {0x55},
         0,
         1,
         "block 3: wrote 55, reads back 18",
         1},
        {"a load stops at the first block that reads back otherwise",
         StorageOptions::Action::Load,
         0,
         {},
         32,
         1,
         "block 3: wrote",
         4},
    };
    // Stays on for all cases. Byte 0 of block 3 keeps its 18, so writing 55 there fails, and the
    // load gets through blocks 0 to 2 and stops after its fourth write.
    stuck = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The device is shared by all cases, so its record is emptied for count(214) to cover this
        // case alone.
        device.requests().clear();
        clear();
        StorageOptions options;
        options.action = c.action;
        options.block = c.block;
        options.data = c.data;
        options.file = path("load.bin");
        // Only the load cases need a file. Both use the same name, and opening it truncates, so
        // the 31 bytes of one do not linger in the other.
        if (c.fileSize) {
            std::ofstream file(options.file, std::ios::binary);
            file << std::string(c.fileSize, 'x');
        }
        EXPECT_EQ(RunStorage(link, options, io), c.code);
        EXPECT_NE(err.str().find(c.error), std::string::npos) << err.str();
        EXPECT_EQ(device.count(214), c.writes);
    }

    // A load from a file that is not there, or from a folder, writes nothing.
    for (const std::string& file : {path("none.bin"), m_dir}) {
        SCOPED_TRACE(file);
        device.requests().clear();
        clear();
        StorageOptions options;
        options.action = StorageOptions::Action::Load;
        options.file = file;
        EXPECT_EQ(RunStorage(link, options, io), 2);
        EXPECT_EQ(err.str(), "cctalk: cannot read " + file + "\n");
        EXPECT_EQ(device.count(214), 0);
    }

    ScriptedDevice silent(9);
    plug(silent);
    clear();
    StorageOptions options;
    options.action = StorageOptions::Action::Dump;
    options.file = path("never.bin");
    EXPECT_EQ(RunStorage(link, options, io), 1);
    EXPECT_NE(err.str().find("no reply from address 2"), std::string::npos) << err.str();
    // With no reply there is nothing to dump, and no empty file may be left that could pass for a
    // dump.
    EXPECT_FALSE(std::filesystem::exists(options.file));
}

}  // namespace
}  // namespace cli
