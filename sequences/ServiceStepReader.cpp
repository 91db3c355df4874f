// The service steps of a sequence file: address, sorter, teach, coin_id, counters, pin, baud, storage.
#include <cctype>
#include <cstdlib>

#include "devices/ServiceJobs.h"
#include "sequences/StepReader.h"
#include "serial/Sio.h"

namespace sequences {

namespace {

const char* const kCounterKeys[4] = {"insertion", "accept", "reject", "fraud"};
constexpr long kMaxCounter = 0xFFFFFF;
constexpr unsigned long long kMaxPin = 0xFFFFFFFFULL;  // a PIN is 32 bits; long is 32 bits on Windows

}  // namespace

void StepReader::service(const std::string& kind, const YAML::Node& body, const YAML::Node& expect,
                         Step& step) {
    static const std::vector<std::pair<std::string, Step::Kind>> kKinds = {
        {"address", Step::Kind::Address}, {"sorter", Step::Kind::Sorter},     {"teach", Step::Kind::Teach},
        {"coin_id", Step::Kind::CoinId},  {"counters", Step::Kind::Counters}, {"pin", Step::Kind::Pin},
        {"baud", Step::Kind::Baud},       {"storage", Step::Kind::Storage},
    };
    for (const auto& [word, meaning] : kKinds)
        if (word == kind) step.kind = meaning;
    ServiceStep& s = step.service;
    if (!body.IsMap()) Fail(body, kind + " must be a map such as {address: 10, ...}, not " + Describe(body));

    std::vector<std::string> keys{"address"};
    if (kind == "address") keys.insert(keys.end(), {"to", "random"});
    if (kind == "sorter") keys.insert(keys.end(), {"paths", "default", "override"});
    if (kind == "teach") keys.insert(keys.end(), {"channel", "orientation", "within"});
    if (kind == "coin_id") keys.insert(keys.end(), {"channel", "id"});
    if (kind == "pin") keys.insert(keys.end(), {"enter", "change", "clear"});
    if (kind == "baud") keys.push_back("switch");
    if (kind == "storage") keys.insert(keys.end(), {"read", "write", "data"});
    m_values.checkKeys(body, keys, kind);
    if (!body["address"]) Fail(body, kind + " needs an address");
    step.address = static_cast<std::uint8_t>(m_values.number(body["address"], "address", 1, 255));

    const auto channel = [&](const YAML::Node& node, const std::string& what) {
        return static_cast<int>(m_values.number(node, what, 1, 16));
    };
    const auto path = [&](const YAML::Node& node, const std::string& what) {
        return static_cast<int>(m_values.number(node, what, 1, devices::kSorterPaths));
    };
    // {CHANNEL: PATH, ...}
    const auto paths = [&](const YAML::Node& node, const std::string& what) {
        if (!node.IsMap())
            Fail(node,
                 what + " must be a map of channel to path such as {1: 3, 2: 5}, not " + Describe(node));
        std::map<int, int> read;
        for (auto it = node.begin(); it != node.end(); ++it) {
            const int ch = channel(it->first, what + " channel");
            if (read.count(ch)) Fail(it->first, what + ": channel " + std::to_string(ch) + " is given twice");
            read[ch] = path(it->second, what + " path");
        }
        return read;
    };

    if (kind == "address") {
        if (body["to"] && body["random"]) Fail(body, "address takes to or random, not both");
        if (const YAML::Node n = body["to"])
            s.to = static_cast<std::uint8_t>(m_values.number(n, "to", 2, 255));
        else if (const YAML::Node n = body["random"])
            s.random = m_values.boolean(n, "random");
        if (!s.to && !s.random) Fail(body, "address needs to (2..255) or random: true");
    } else if (kind == "sorter") {
        if (const YAML::Node n = body["paths"]) s.paths = paths(n, "paths");
        if (const YAML::Node n = body["default"]) s.defaultPath = path(n, "default");
        if (const YAML::Node n = body["override"])
            s.overrideMask = static_cast<int>(m_values.number(n, "override", 0, 255));
    } else if (kind == "teach" || kind == "coin_id") {
        if (!body["channel"]) Fail(body, kind + " needs a channel");
        s.channel = channel(body["channel"], "channel");
        if (const YAML::Node n = body["orientation"])
            s.orientation = static_cast<int>(m_values.number(n, "orientation", 1, 4));
        if (const YAML::Node n = body["within"])
            s.withinS = static_cast<double>(m_values.number(n, "within", 1, 3600));
        if (kind == "coin_id") {
            if (!body["id"]) Fail(body, "coin_id needs an id");
            s.id = m_values.text(body["id"], "id");
            bool printable = s.id.size() == devices::kCoinIdLength;
            for (char c : s.id) printable = printable && std::isprint(static_cast<unsigned char>(c));
            if (!printable)
                Fail(body["id"], "id must be 6 printable characters such as EU200A, not '" + s.id + "'");
        }
    } else if (kind == "pin") {
        const int given = int(bool(body["enter"])) + int(bool(body["change"])) + int(bool(body["clear"]));
        if (given != 1) Fail(body, "pin takes one of enter, change or clear");
        // The PIN itself is never repeated in a message: a file's mistakes are named without it.
        const auto pin = [&](const YAML::Node& node, const std::string& what) {
            const std::string text = m_values.text(node, what);
            const bool digits = !text.empty() && text.size() <= 10 &&
                                text.find_first_not_of("0123456789") == std::string::npos;
            if (!digits || std::stoull(text) > kMaxPin)
                Fail(node, what + " must be a PIN: a number from 0 to " + std::to_string(kMaxPin));
            return static_cast<std::uint32_t>(std::stoull(text));
        };
        if (const YAML::Node n = body["enter"]) {
            s.pinAction = ServiceStep::PinAction::Enter;
            s.pin = pin(n, "enter");
        } else if (const YAML::Node n = body["clear"]) {
            s.pinAction = ServiceStep::PinAction::Clear;
            s.pin = pin(n, "clear");
        } else {
            const YAML::Node change = body["change"];
            if (!change.IsMap())
                Fail(change, "change must be a map {old: PIN, new: PIN}, not " + Describe(change));
            m_values.checkKeys(change, {"old", "new"}, "change");
            if (!change["old"] || !change["new"]) Fail(change, "change needs old and new");
            s.pinAction = ServiceStep::PinAction::Change;
            s.pin = pin(change["old"], "old");
            s.newPin = pin(change["new"], "new");
        }
    } else if (kind == "baud") {
        if (const YAML::Node n = body["switch"]) {
            const long rate = m_values.number(n, "switch", 1, 100'000'000);
            if (!devices::BaudCodeOf(rate) || serial::BaudCodeOfRate(rate) < 0)
                Fail(n,
                     "switch takes a rate both the public table and the line have (4800, 9600, 19200, 38400, "
                     "57600, 115200), not " +
                         std::to_string(rate));
            s.switchRate = rate;
        }
    } else if (kind == "storage") {
        if (bool(body["read"]) == bool(body["write"]))
            Fail(body, "storage takes read or write (a block number)");
        if (const YAML::Node n = body["read"])
            s.readBlock = static_cast<int>(m_values.number(n, "read", 0, 255));
        if (const YAML::Node n = body["write"]) {
            s.writeBlock = static_cast<int>(m_values.number(n, "write", 0, 255));
            if (!body["data"]) Fail(body, "storage write needs data");
            std::string templ;
            const BytePattern bytes = this->bytes(body["data"], "data", false, &templ);
            if (!templ.empty()) Fail(body["data"], "storage data cannot use a saved reply");
            if (bytes.empty()) Fail(body["data"], "storage data needs at least one byte");
            s.data.assign(bytes.begin(), bytes.end());
        } else if (body["data"]) {
            Fail(body["data"], "data belongs to a storage write; a read checks its data in expect");
        }
    }

    if (!expect) {
        if (kind == "counters") Fail(body, "counters needs an expect on at least one counter");
        return;
    }
    std::vector<std::string> expectKeys;
    if (kind == "sorter") expectKeys = {"paths", "default", "override"};
    if (kind == "teach") expectKeys = {"status", "id"};
    if (kind == "counters") expectKeys.assign(std::begin(kCounterKeys), std::end(kCounterKeys));
    if (kind == "baud") expectKeys = {"rate", "max"};
    if (kind == "storage") expectKeys = {"data"};
    m_values.checkKeys(expect, expectKeys, "expect of " + kind);
    if (kind == "sorter") {
        if (const YAML::Node n = expect["paths"]) s.expectPaths = paths(n, "expect paths");
        if (const YAML::Node n = expect["default"]) s.expectDefault = path(n, "expect default");
        if (const YAML::Node n = expect["override"])
            s.expectOverride = static_cast<int>(m_values.number(n, "expect override", 0, 255));
    } else if (kind == "teach") {
        if (const YAML::Node n = expect["status"]) {
            s.expectStatus = m_values.text(n, "status");
            if (s.expectStatus != "done" && s.expectStatus != "error" && s.expectStatus != "aborted")
                Fail(n, "status must be done, error or aborted, not '" + s.expectStatus + "'");
        }
        if (const YAML::Node n = expect["id"]) s.expectId = m_values.text(n, "id");
    } else if (kind == "counters") {
        for (int i = 0; i < 4; ++i) {
            const YAML::Node n = expect[kCounterKeys[i]];
            if (!n) continue;
            const std::string what = kCounterKeys[i];
            CounterExpect& c = s.counters[i].emplace();
            if (n.IsMap()) {
                m_values.checkKeys(n, {"changed_by"}, what);
                if (!n["changed_by"]) Fail(n, what + " takes a number, \">= N\" or {changed_by: N}");
                c.form = CounterExpect::Form::ChangedBy;
                c.value = m_values.number(n["changed_by"], what + " changed_by", 0, kMaxCounter);
                continue;
            }
            const std::string text = m_values.text(n, what);
            if (text.rfind(">=", 0) == 0) {
                const std::string rest = text.substr(text.find_first_not_of(' ', 2) == std::string::npos
                                                         ? text.size()
                                                         : text.find_first_not_of(' ', 2));
                char* end = nullptr;
                const long value = std::strtol(rest.c_str(), &end, 10);
                if (rest.empty() || !std::isdigit(static_cast<unsigned char>(rest[0])) || *end != '\0' ||
                    value > kMaxCounter)
                    Fail(n, what + ": \">= N\" needs N in 0.." + std::to_string(kMaxCounter) + ", not '" +
                                text + "'");
                c.form = CounterExpect::Form::AtLeast;
                c.value = value;
            } else {
                c.value = m_values.number(n, what, 0, kMaxCounter);
            }
        }
    } else if (kind == "baud") {
        const auto rate = [&](const YAML::Node& node, const std::string& what) {
            const long value = m_values.number(node, what, 1, 100'000'000);
            if (!devices::BaudCodeOf(value))
                Fail(node, what + " must be a rate of the public table, not " + std::to_string(value));
            return value;
        };
        if (const YAML::Node n = expect["rate"]) s.expectRate = rate(n, "rate");
        if (const YAML::Node n = expect["max"]) s.expectMax = rate(n, "max");
    } else if (kind == "storage") {
        if (!s.readBlock)
            Fail(expect, "expect of storage belongs to a read; a write is checked by reading back");
        if (const YAML::Node n = expect["data"]) {
            std::string templ;
            s.expectData = bytes(n, "expect data", true, &templ);
            if (!templ.empty()) Fail(n, "storage expect data cannot use a saved reply");
        }
    }
}

}  // namespace sequences
