#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "cctalk/Transact.h"
#include "devices/BillValidator.h"
#include "devices/Hopper.h"

// The device workflows of cctalk: info, inhibit, credits, bills, payout, selfcheck. Each runs over
// an open link, so the tests drive them on the fake line with its virtual clock.
namespace cli {

// Where a device command writes, how it tells time and waits, and whether it was asked to stop
// (Ctrl+C or a kill).
struct DeviceIo {
    std::ostream& out;
    std::ostream& err;
    std::function<bool()> stop = [] { return false; };
    std::function<double()> nowMs;
    std::function<void(double)> waitMs;
    bool terminal = false;  // out is a terminal: progress may rewrite its line
};

// The wall clock over the link's line: waits sleep on the line and drop what strays in meanwhile.
DeviceIo RealIo(cctalk::Link& link, std::ostream& out, std::ostream& err, std::function<bool()> stop);

enum class OutputFormat : std::uint8_t { Text, Json };

struct InfoOptions {
    std::uint8_t address = 2;
    OutputFormat format = OutputFormat::Text;
};
// Identity, self-check and what the category holds; 0 when the device answered who it is.
int RunInfo(cctalk::Link& link, const InfoOptions& options, DeviceIo& io);

struct InhibitOptions {
    std::uint8_t address = 2;
    OutputFormat format = OutputFormat::Text;
    std::optional<std::uint16_t> base;  // --all, --none or --only: the mask to start from
    std::uint16_t enable = 0;
    std::uint16_t disable = 0;
    std::optional<bool> masterAccept;
    bool changesChannels() const { return base || enable || disable; }
};
// Reads, changes, writes and reads back; 1 when the device refused or read back otherwise.
int RunInhibit(cctalk::Link& link, const InhibitOptions& options, DeviceIo& io);

using devices::EscrowChoice;

struct CreditOptions {
    std::uint8_t address = 2;
    bool jsonl = false;
    double durationS = 0;                      // 0: until --count or Ctrl+C
    int count = 0;                             // 0: no limit
    std::optional<int> intervalMs;             // else what the device asks for (249), else 200
    bool accept = false;                       // master inhibit to accept while polling, restored after
    EscrowChoice escrow = EscrowChoice::Hold;  // bills only
};
constexpr int kDefaultPollMs = 200;
// Polls 229 (coins) or 159 (bills) and prints each event, then the totals. 0 at the end of the
// duration or count, 1 when the device failed before polling began, 130 when interrupted.
int RunCredits(cctalk::Link& link, const CreditOptions& options, DeviceIo& io);
int RunBills(cctalk::Link& link, const CreditOptions& options, DeviceIo& io);

struct PayoutOptions {
    std::uint8_t address = 3;
    int count = 1;
    devices::DispenseForm form = devices::DispenseForm::Zeros;
    bool jsonl = false;
    int intervalMs = 100;  // between status reads
    double timeoutS = 60;  // then the emergency stop
};
// 0 only when every coin was paid; 1 short, refused or timed out; 130 interrupted.
int RunPayout(cctalk::Link& link, const PayoutOptions& options, DeviceIo& io);

struct SelfCheckOptions {
    std::uint8_t address = 2;
    OutputFormat format = OutputFormat::Text;
};
// 0 for OK, 1 for a fault or no answer.
int RunSelfCheck(cctalk::Link& link, const SelfCheckOptions& options, DeviceIo& io);

}  // namespace cli
