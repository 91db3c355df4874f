#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/DeviceCommands.h"

namespace CLI {
class App;
}

// The service verbs: address, sorter, coin-id, counters, pin, baud, storage. Each write is read
// back; exit 0 done and verified, 1 refused, not verified or not answered, 130 interrupted.
namespace cli {

struct AddressOptions {
    std::uint8_t address = 2;
    std::optional<std::uint8_t> newAddress;  // else --random
    bool json = false;
};
int RunAddress(cctalk::Link& link, const AddressOptions& options, DeviceIo& io);

struct ResolveOptions {
    bool both = false;  // in the 8-bit sum form, then in CRC-16; else the link's form only
    bool json = false;
};
// address resolve: 0 when no clash is left.
int RunResolve(cctalk::Link& link, const ResolveOptions& options, DeviceIo& io);

struct SorterOptions {
    std::uint8_t address = 2;
    std::map<std::uint8_t, std::uint8_t> paths;  // channel -> path to write
    std::optional<std::uint8_t> defaultPath;
    std::optional<std::uint8_t> overrideMask;
    bool json = false;
};
int RunSorter(cctalk::Link& link, const SorterOptions& options, DeviceIo& io);

struct CoinIdOptions {
    std::uint8_t address = 2;
    std::uint8_t channel = 1;
    std::string id;
    bool json = false;
};
int RunCoinId(cctalk::Link& link, const CoinIdOptions& options, DeviceIo& io);

struct CountersOptions {
    std::uint8_t address = 2;
    bool json = false;
};
int RunCounters(cctalk::Link& link, const CountersOptions& options, DeviceIo& io);

struct PinOptions {
    std::uint8_t address = 2;
    enum class Action { Enter, Change, Clear } action = Action::Enter;
    std::uint32_t pin = 0;     // --enter PIN, or the old one
    std::uint32_t newPin = 0;  // --change
    bool json = false;
};
int RunPin(cctalk::Link& link, const PinOptions& options, DeviceIo& io);

struct BaudOptions {
    std::uint8_t address = 2;
    enum class Action { InUse, Switch, Maximum, Supported } action = Action::InUse;
    long rate = 0;         // --switch
    int hostBaudCode = 5;  // the line's rate now, to go back to
    bool json = false;
};
int RunBaud(cctalk::Link& link, const BaudOptions& options, DeviceIo& io);

struct StorageOptions {
    std::uint8_t address = 2;
    enum class Action { Info, Read, Write, Dump, Load } action = Action::Info;
    int block = 0;
    std::vector<std::uint8_t> data;  // --write
    std::string file;                // --dump, --load
    bool json = false;
};
int RunStorage(cctalk::Link& link, const StorageOptions& options, DeviceIo& io);

struct TeachOptions {
    std::uint8_t address = 2;
    std::uint8_t channel = 1;
    std::optional<std::uint8_t> orientation;
    double timeoutS = 60;
    int intervalMs = 200;  // between status reads
    bool json = false;     // JSON lines
};
int RunTeach(cctalk::Link& link, const TeachOptions& options, DeviceIo& io);

struct CliContext;
// teach's words, registered with the other service verbs.
void AddTeach(CLI::App& app, CliContext& context);

// The line for a device that gave no answer; a PIN-protected device stays silent until its PIN.
std::string NoReplyLine(std::uint8_t address);

}  // namespace cli
