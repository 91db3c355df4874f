#include "devices/ServiceJobs.h"

#include <algorithm>

namespace devices {

using cctalk::Header;

namespace {

// The first data byte of a clean answer; Malformed for an empty one.
Reply<std::uint8_t> FirstByte(const Reply<std::vector<std::uint8_t>>& reply) {
    Reply<std::uint8_t> result{reply.outcome, 0};
    if (!reply.ok()) return result;
    if (reply.value.empty()) {
        result.outcome = Outcome::Malformed;
        return result;
    }
    result.value = reply.value[0];
    return result;
}

Outcome Send(Device& device, Header header, std::vector<std::uint8_t> data) {
    return OutcomeOf(device.exchange(header, data));
}

template <class T, class Read>
Written<T> WriteThenRead(T wanted, Outcome write, Read read) {
    Written<T> result;
    result.wanted = wanted;
    result.write = write;
    if (write == Outcome::Ok) result.back = read();
    return result;
}

Reply<std::uint32_t> Counter(Device& device, Header header) {
    const auto reply = device.ask(header);
    Reply<std::uint32_t> result{reply.outcome, 0};
    if (!reply.ok()) return result;
    if (reply.value.size() < 3) {
        result.outcome = Outcome::Malformed;
        return result;
    }
    result.value =
        reply.value[0] | (std::uint32_t{reply.value[1]} << 8) | (std::uint32_t{reply.value[2]} << 16);
    return result;
}

std::vector<std::uint8_t> LowFirst(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

struct BaudRate {
    std::uint8_t code;
    long rate;
};
constexpr BaudRate kBaudRates[] = {
    {0, 4800},   {1, 9600},   {2, 19200},  {3, 38400},    {4, 57600},    {5, 115200},   {6, 230400},
    {7, 460800}, {8, 512000}, {9, 921600}, {10, 1000000}, {18, 1843200}, {20, 2000000}, {30, 3000000},
};

int Blocks(std::uint8_t wire) {
    return wire == 0 ? 256 : wire;
}

}  // namespace

Reply<std::uint8_t> SorterPath(Device& device, std::uint8_t channel) {
    const std::uint8_t data[] = {channel};
    return FirstByte(device.ask(Header::RequestSorterPaths, data));
}

Written<std::uint8_t> SetSorterPath(Device& device, std::uint8_t channel, std::uint8_t path) {
    return WriteThenRead(path, Send(device, Header::ModifySorterPaths, {channel, path}),
                         [&] { return SorterPath(device, channel); });
}

Reply<std::uint8_t> DefaultPath(Device& device) {
    return FirstByte(device.ask(Header::RequestDefaultSorterPath));
}

Written<std::uint8_t> SetDefaultPath(Device& device, std::uint8_t path) {
    return WriteThenRead(path, Send(device, Header::ModifyDefaultSorterPath, {path}),
                         [&] { return DefaultPath(device); });
}

Reply<std::uint8_t> OverrideMask(Device& device) {
    return FirstByte(device.ask(Header::RequestSorterOverrideStatus));
}

Written<std::uint8_t> SetOverrideMask(Device& device, std::uint8_t mask) {
    return WriteThenRead(mask, Send(device, Header::ModifySorterOverrideStatus, {mask}),
                         [&] { return OverrideMask(device); });
}

Written<std::string> SetCoinId(Device& device, std::uint8_t channel, const std::string& id) {
    std::vector<std::uint8_t> data{channel};
    data.insert(data.end(), id.begin(), id.end());
    return WriteThenRead(id, Send(device, Header::ModifyCoinId, data), [&] {
        const std::uint8_t ask[] = {channel};
        const auto reply = device.ask(Header::RequestCoinId, ask);
        return Reply<std::string>{reply.outcome, std::string(reply.value.begin(), reply.value.end())};
    });
}

const char* const kCounterNames[4] = {"insertion", "accept", "reject", "fraud"};

bool DeviceCounters::anyAnswered() const {
    return std::any_of(counts.begin(), counts.end(), [](const auto& c) { return c.ok(); });
}

DeviceCounters ReadCounters(Device& device) {
    DeviceCounters counters;
    const Header headers[] = {Header::RequestInsertionCounter, Header::RequestAcceptCounter,
                              Header::RequestRejectCounter, Header::RequestFraudCounter};
    for (std::size_t i = 0; i < 4; ++i) counters.counts[i] = Counter(device, headers[i]);
    return counters;
}

Outcome EnterPin(Device& device, std::uint32_t pin) {
    return Send(device, Header::EnterPinNumber, LowFirst(pin));
}

Outcome NewPin(Device& device, std::uint32_t pin) {
    return Send(device, Header::EnterNewPinNumber, LowFirst(pin));
}

std::optional<long> RateOfBaudCode(std::uint8_t code) {
    for (const BaudRate& b : kBaudRates)
        if (b.code == code) return b.rate;
    return std::nullopt;
}

std::optional<std::uint8_t> BaudCodeOf(long rate) {
    for (const BaudRate& b : kBaudRates)
        if (b.rate == rate) return b.code;
    return std::nullopt;
}

const std::vector<std::uint8_t>& BaudCodes() {
    static const std::vector<std::uint8_t> codes = [] {
        std::vector<std::uint8_t> all;
        for (const BaudRate& b : kBaudRates) all.push_back(b.code);
        return all;
    }();
    return codes;
}

Reply<std::uint8_t> Baud(Device& device, BaudOperation operation, std::uint8_t code) {
    const std::uint8_t data[] = {static_cast<std::uint8_t>(operation), code};
    const auto reply = device.ask(Header::SwitchBaudRate, data);
    if (operation == BaudOperation::Switch || operation == BaudOperation::Supported)
        return {reply.outcome, 0};
    return FirstByte(reply);
}

std::string MemoryTypeName(std::uint8_t type) {
    switch (type) {
        case 0:
            return "volatile (lost on reset)";
        case 1:
            return "volatile (lost on power-down)";
        case 2:
            return "permanent (limited use)";
        case 3:
            return "permanent (unlimited use)";
        default:
            return "memory type " + std::to_string(type);
    }
}

Reply<StorageInfo> Storage(Device& device) {
    const auto reply = device.ask(Header::RequestDataStorageAvailability);
    Reply<StorageInfo> result{reply.outcome, {}};
    if (!reply.ok()) return result;
    if (reply.value.size() < 5) {
        result.outcome = Outcome::Malformed;
        return result;
    }
    const auto& v = reply.value;
    // A block size of 0 means the service is not offered at all, whatever the block count says.
    result.value = {v[0], v[2] ? Blocks(v[1]) : 0, v[2], v[4] ? Blocks(v[3]) : 0, v[4]};
    return result;
}

Reply<std::vector<std::uint8_t>> ReadBlock(Device& device, std::uint8_t block) {
    const std::uint8_t data[] = {block};
    return device.ask(Header::ReadDataBlock, data);
}

Written<std::vector<std::uint8_t>> WriteBlock(Device& device, std::uint8_t block,
                                              const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> request{block};
    request.insert(request.end(), data.begin(), data.end());
    auto written = WriteThenRead(data, Send(device, Header::WriteDataBlock, request), [&] {
        auto back = ReadBlock(device, block);
        // A read block longer than the written one compares over what was written.
        if (back.ok() && back.value.size() > data.size()) back.value.resize(data.size());
        return back;
    });
    return written;
}

}  // namespace devices
