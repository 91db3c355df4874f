#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cctalk/PacketCipher.h"
#include "cctalk/Transact.h"
#include "devices/BillValidator.h"
#include "devices/Hopper.h"

namespace sequences {

// Where something stands in its file, 1-based.
struct Position {
    int line = 0;
    int column = 0;
};

// A pattern of reply bytes: a value 0..255, or -1 for "any byte" (written ??).
using BytePattern = std::vector<int>;

// What a send step's reply must show. Unset parts are not checked.
struct Expect {
    enum class Status { Ack, Nak, Busy, Timeout, Any };
    Status status = Status::Ack;
    std::optional<BytePattern> data;
    std::optional<std::string> text;
    std::optional<int> length;
    std::optional<double> maxMs;
    // A data or text pattern that uses a saved reply is only known while running; it is kept as
    // written (saved references left in) and read when the step runs.
    std::string dataTemplate;
    std::string textTemplate;
};

// A step over the device layer: what it sets and what it expects, by kind.
struct DeviceStep {
    // inhibit: channels (1..16) to enable, to disable, or the only ones enabled; the master inhibit
    std::vector<int> enable, disable;
    std::optional<std::vector<int>> only;
    std::optional<bool> masterAccept;
    // credits, bills
    bool accept = false;  // master inhibit to accept while waiting, restored after
    devices::EscrowChoice escrow = devices::EscrowChoice::Accept;  // bills: what a bill in escrow gets
    double withinS = 10;                                           // the longest wait for what is expected
    std::vector<std::string> items;  // coins or bills that must arrive: IDs, or channel numbers
    // payout
    int coins = 0;
    devices::DispenseForm mode = devices::DispenseForm::Zeros;
    std::optional<int> paid, unpaid;      // expected; by default all paid, none unpaid
    std::optional<int> code;              // selfcheck: the expected code (default 0)
    std::optional<std::string> category;  // info: the expected category
    // info: the expected encryption, as 111 names it ("none", "ccTalk 1.2"; "none", "DES", ...)
    std::optional<std::string> encryptionProtocol, encryptionCommand;
};

// What a counters step expects of one counter: the value itself, at least a value, or a change
// since the address's previous counters step.
struct CounterExpect {
    enum class Form { Exact, AtLeast, ChangedBy };
    Form form = Form::Exact;
    long value = 0;
};

// A service step: what it writes and what it expects, by kind. Every write is read back.
struct ServiceStep {
    // address: a new address, or a random one
    std::optional<std::uint8_t> to;
    bool random = false;
    // sorter: paths to write per channel, the default path and the override mask; then what is expected
    std::map<int, int> paths;
    std::optional<int> defaultPath, overrideMask;
    std::map<int, int> expectPaths;
    std::optional<int> expectDefault, expectOverride;
    // teach, coin_id
    int channel = 0;
    std::optional<int> orientation;
    double withinS = 60;                // teach: aborted after this long
    std::string id;                     // coin_id: the ID to write
    std::string expectStatus = "done";  // teach
    std::optional<std::string> expectId;
    // counters, in the order insertion, accept, reject, fraud
    std::optional<CounterExpect> counters[4];
    // pin: enter, change (enter the old, then the new) or clear (enter the old, then 0)
    enum class PinAction { Enter, Change, Clear } pinAction = PinAction::Enter;
    std::uint32_t pin = 0, newPin = 0;
    // baud: a rate to switch to (the host follows); the rate in use and the highest rate expected
    std::optional<long> switchRate;
    std::optional<long> expectRate, expectMax;
    // storage: a block to read (its data expected) or to write
    std::optional<int> readBlock, writeBlock;
    std::vector<std::uint8_t> data;
    std::optional<BytePattern> expectData;
};

struct Step {
    enum class Kind {
        Send,
        Wait,
        Repeat,
        Prompt,
        Ask,
        Control,
        Info,
        Selfcheck,
        Inhibit,
        Credits,
        Bills,
        Payout,
        Address,
        Sorter,
        Teach,
        CoinId,
        Counters,
        Pin,
        Baud,
        Storage
    };
    Kind kind = Kind::Send;
    Position at;
    std::string name;                // empty: the runner labels the step from its content
    std::optional<int> timeoutMs;    // send: the wait for the reply's first byte
    int retries = 0;                 // send: a BUSY or a timeout tried again this many times
    bool continueOnFailure = false;  // a failure does not end the test case

    // send
    std::uint8_t address = 0;
    std::uint8_t header = 0;
    std::vector<std::uint8_t> data;
    std::string dataTemplate;  // as Expect's templates
    Expect expect;
    std::string save;  // keep the reply's data under this name

    int waitMs = 0;           // wait
    long times = 0;           // repeat
    std::vector<Step> steps;  // repeat
    std::string text;         // prompt, ask, control (saved references resolved when run)
    DeviceStep device;        // info, selfcheck, inhibit, credits, bills, payout (the address above)
    ServiceStep service;      // address, sorter, teach, coin_id, counters, pin, baud, storage
};

struct TestCase {
    std::string name;
    Position at;
    std::vector<Step> steps;
};

struct Sequence {
    std::string file;  // as given, for messages and the report
    std::string name;
    std::optional<std::string> port;
    std::optional<int> baud;
    std::optional<cctalk::ChecksumForm> checksum;
    std::optional<std::string> control;
    // bnv: the six-digit code of each device with packet encryption, by address; never shown.
    std::map<std::uint8_t, cctalk::EncryptionCode> codes;
    bool stopOnFailure = false;
    std::map<std::string, std::string> vars;  // the file's, after the command line's won
    std::vector<TestCase> tests;
    // The first step of each kind that needs something from outside the file.
    std::optional<Position> firstAsk;
    std::optional<Position> firstControl;
    std::size_t stepCount = 0;  // steps in the file, a repeat's inner steps counted once
};

// Limits of what a file may ask for; beyond them it is refused before anything is sent.
constexpr std::size_t kMaxFileBytes = 1 << 20;
constexpr long kMaxRepeatTimes = 1'000'000;
constexpr int kMaxRepeatDepth = 8;
// Steps after aliases are expanded: a few aliases must not grow the model without end.
constexpr std::size_t kMaxSteps = 100'000;
// The longest value after its variables are put in.
constexpr std::size_t kMaxValueChars = 64 * 1024;

}  // namespace sequences
