#include "sequences/ServiceSteps.h"

#include <algorithm>

#include "cctalk/TextEscape.h"
#include "devices/AddressJobs.h"
#include "devices/ServiceJobs.h"
#include "devices/TeachJob.h"
#include "sequences/StepFailure.h"
#include "sequences/StepMatcher.h"
#include "serial/Sio.h"

namespace sequences {

namespace {

constexpr std::uint32_t kCounterModulus = 1u << 24;

// A PIN-protected device does not answer at all, so silence is named as that here.
constexpr const char* kUnanswered = "no reply (a PIN-protected device stays silent until its PIN)";

// A write that was not verified: refused, unanswered on reading back, or read back as something else.
template <class T, class Show>
bool Verified(const devices::Written<T>& written, const std::string& what, Show show, StepResult& result) {
    if (written.write != devices::Outcome::Ok) {
        Refused(written.write, what + " " + show(written.wanted) + " written", result, kUnanswered);
        return false;
    }
    if (!written.back.ok()) {
        Refused(written.back.outcome, what + " " + show(written.wanted) + " read back", result, kUnanswered);
        return false;
    }
    if (!written.verified()) {
        Mismatch(what + " " + show(written.wanted), what + " " + show(written.back.value) + " read back",
                 result);
        return false;
    }
    return true;
}

std::string Number(std::uint8_t value) {
    return std::to_string(value);
}

std::string RateText(std::uint8_t code) {
    const auto rate = devices::RateOfBaudCode(code);
    return rate ? std::to_string(*rate) + " baud" : "rate code " + std::to_string(code);
}

std::string CounterText(const std::optional<std::uint32_t>& value) {
    return value ? std::to_string(*value) : std::string("-");
}

}  // namespace

bool IsServiceStep(Step::Kind kind) {
    switch (kind) {
        case Step::Kind::Address:
        case Step::Kind::Sorter:
        case Step::Kind::Teach:
        case Step::Kind::CoinId:
        case Step::Kind::Counters:
        case Step::Kind::Pin:
        case Step::Kind::Baud:
        case Step::Kind::Storage:
            return true;
        default:
            return false;
    }
}

std::string ServiceLabel(const Step& step) {
    const ServiceStep& s = step.service;
    const std::string at = " " + std::to_string(step.address);
    switch (step.kind) {
        case Step::Kind::Address:
            return "address" + at + (s.to ? " -> " + std::to_string(*s.to) : std::string(" random"));
        case Step::Kind::Sorter:
            return "sorter" + at;
        case Step::Kind::Teach:
            return "teach" + at + " " + std::to_string(s.channel);
        case Step::Kind::CoinId:
            return "coin_id" + at + " " + std::to_string(s.channel);
        case Step::Kind::Counters:
            return "counters" + at;
        case Step::Kind::Pin:
            return "pin" + at +
                   (s.pinAction == ServiceStep::PinAction::Enter    ? " enter"
                    : s.pinAction == ServiceStep::PinAction::Change ? " change"
                                                                    : " clear");
        case Step::Kind::Baud:
            return "baud" + at + (s.switchRate ? " " + std::to_string(*s.switchRate) : std::string());
        case Step::Kind::Storage:
            return "storage" + at +
                   (s.readBlock ? " read " + std::to_string(*s.readBlock)
                                : " write " + std::to_string(s.writeBlock.value_or(0)));
        default:
            return "";
    }
}

ServiceSteps::ServiceSteps(cctalk::Link& link, const RunHooks& hooks, long hostRate)
    : m_link(link), m_hooks(hooks), m_hostRate(hostRate) {}

void ServiceSteps::run(const Step& step, StepResult& result) {
    switch (step.kind) {
        case Step::Kind::Address:
            return address(step, result);
        case Step::Kind::Sorter:
            return sorter(step, result);
        case Step::Kind::Teach:
            return teach(step, result);
        case Step::Kind::CoinId:
            return coinId(step, result);
        case Step::Kind::Counters:
            return counters(step, result);
        case Step::Kind::Pin:
            return pin(step, result);
        case Step::Kind::Baud:
            return baud(step, result);
        case Step::Kind::Storage:
            return storage(step, result);
        default:
            return;
    }
}

void ServiceSteps::address(const Step& step, StepResult& result) {
    const ServiceStep& s = step.service;
    const devices::AddressMove move = s.to ? devices::ChangeAddress(m_link, step.address, *s.to)
                                           : devices::RandomAddress(m_link, step.address);
    const std::string where = move.to ? std::to_string(*move.to) : std::string("an address the poll finds");
    const std::string expected = "a device at " + where + " and none at " + std::to_string(step.address);
    if (move.outcome != devices::Outcome::Ok) return Refused(move.outcome, expected, result, kUnanswered);
    if (!move.to) return Mismatch(expected, "no new address answered the address poll (253)", result);
    result.message = "moved from " + std::to_string(step.address) + " to " + std::to_string(*move.to);
    if (!move.verified()) {
        std::string got = std::string(move.newAnswers ? "" : "no answer at " + std::to_string(*move.to));
        if (!move.oldSilent)
            got +=
                (got.empty() ? "" : ", ") + std::string("still an answer at ") + std::to_string(step.address);
        Mismatch(expected, got, result);
    }
}

void ServiceSteps::sorter(const Step& step, StepResult& result) {
    const ServiceStep& s = step.service;
    devices::Device device(m_link, step.address);
    for (const auto& [channel, path] : s.paths) {
        const auto written = devices::SetSorterPath(device, static_cast<std::uint8_t>(channel),
                                                    static_cast<std::uint8_t>(path));
        if (!Verified(written, "channel " + std::to_string(channel) + " path", Number, result)) return;
    }
    if (s.defaultPath && !Verified(devices::SetDefaultPath(device, static_cast<std::uint8_t>(*s.defaultPath)),
                                   "default path", Number, result))
        return;
    if (s.overrideMask &&
        !Verified(devices::SetOverrideMask(device, static_cast<std::uint8_t>(*s.overrideMask)),
                  "override mask", Number, result))
        return;
    std::string seen;
    for (const auto& [channel, path] : s.expectPaths) {
        const std::string what = "channel " + std::to_string(channel) + " path";
        const auto back = devices::SorterPath(device, static_cast<std::uint8_t>(channel));
        if (!back.ok()) return Refused(back.outcome, what + " " + std::to_string(path), result, kUnanswered);
        seen += (seen.empty() ? "" : ", ") + what + " " + std::to_string(back.value);
        if (back.value != path)
            return Mismatch(what + " " + std::to_string(path), what + " " + Number(back.value), result);
    }
    if (s.expectDefault) {
        const auto back = devices::DefaultPath(device);
        if (!back.ok())
            return Refused(back.outcome, "default path " + std::to_string(*s.expectDefault), result,
                           kUnanswered);
        seen += (seen.empty() ? "" : ", ") + std::string("default path ") + Number(back.value);
        if (back.value != *s.expectDefault)
            return Mismatch("default path " + std::to_string(*s.expectDefault),
                            "default path " + Number(back.value), result);
    }
    if (s.expectOverride) {
        const auto back = devices::OverrideMask(device);
        if (!back.ok())
            return Refused(back.outcome, "override mask " + std::to_string(*s.expectOverride), result,
                           kUnanswered);
        seen += (seen.empty() ? "" : ", ") + std::string("override mask ") + Number(back.value);
        if (back.value != *s.expectOverride)
            return Mismatch("override mask " + std::to_string(*s.expectOverride),
                            "override mask " + Number(back.value), result);
    }
    result.message = seen.empty() ? "written and read back" : seen;
}

void ServiceSteps::teach(const Step& step, StepResult& result) {
    const ServiceStep& s = step.service;
    devices::Device device(m_link, step.address);
    std::optional<std::uint8_t> orientation;
    if (s.orientation) orientation = static_cast<std::uint8_t>(*s.orientation);
    devices::TeachJob job(device, static_cast<std::uint8_t>(s.channel), orientation);
    const double deadline = m_hooks.nowMs() + s.withinS * 1000.0;
    bool stopped = false;
    while (!job.done()) {
        if (job.phase() == devices::TeachJob::Phase::Status) {
            // Ctrl+C or the step's time aborts the teach, so the device is left answering; the reads
            // after the abort keep their pace.
            if (!stopped && (m_hooks.nowMs() >= deadline || (m_hooks.stop && m_hooks.stop()))) {
                job.stop();
                stopped = true;
            } else {
                m_hooks.sleepMs(200);
            }
        }
        job.step();
    }
    const std::string got =
        std::string(devices::TeachStatusName(job.status())) + " after " + std::to_string(job.taught()) +
        (job.taught() == 1 ? " coin" : " coins") + ", channel " + std::to_string(s.channel) + " is " +
        (job.id() ? cctalk::Printable(*job.id()) : std::string("unknown (184 not answered)"));
    result.message = got;
    if (job.failure() != devices::Outcome::Ok)
        return Refused(job.failure(), s.expectStatus, result, kUnanswered);
    if (devices::TeachStatusName(job.status()) != s.expectStatus)
        return Mismatch(s.expectStatus, got, result);
    if (s.expectId && (!job.id() || *job.id() != *s.expectId))
        Mismatch("channel " + std::to_string(s.channel) + " is " + *s.expectId, got, result);
}

void ServiceSteps::coinId(const Step& step, StepResult& result) {
    const ServiceStep& s = step.service;
    devices::Device device(m_link, step.address);
    const auto written = devices::SetCoinId(device, static_cast<std::uint8_t>(s.channel), s.id);
    if (Verified(
            written, "channel " + std::to_string(s.channel) + " ID",
            [](const std::string& id) { return "'" + cctalk::Printable(id) + "'"; }, result))
        result.message = "channel " + std::to_string(s.channel) + " is " + cctalk::Printable(s.id);
}

void ServiceSteps::counters(const Step& step, StepResult& result) {
    const ServiceStep& s = step.service;
    devices::Device device(m_link, step.address);
    const devices::DeviceCounters read = devices::ReadCounters(device);
    std::array<std::optional<std::uint32_t>, 4> now;
    std::string text;
    for (std::size_t i = 0; i < 4; ++i) {
        if (read.counts[i].ok()) now[i] = read.counts[i].value;
        text += (i ? ", " : "") + std::string(devices::kCounterNames[i]) + " " + CounterText(now[i]);
    }
    result.message = text;
    const auto previous = m_counters.find(step.address);
    const std::optional<std::array<std::optional<std::uint32_t>, 4>> before =
        previous == m_counters.end() ? std::nullopt : std::optional(previous->second);
    m_counters[step.address] = now;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!s.counters[i]) continue;
        const CounterExpect& want = *s.counters[i];
        const std::string name = devices::kCounterNames[i];
        const std::string value = std::to_string(want.value);
        const std::string expected = want.form == CounterExpect::Form::Exact ? name + " " + value
                                     : want.form == CounterExpect::Form::AtLeast
                                         ? name + " >= " + value
                                         : name + " changed by " + value;
        const devices::Reply<std::uint32_t>& got = read.counts[i];
        if (!got.ok()) return Refused(got.outcome, expected, result, kUnanswered);
        if (want.form == CounterExpect::Form::ChangedBy) {
            if (!before || !(*before)[i]) {
                result.outcome = Outcome::Error;
                result.message = name + " changed_by needs an earlier counters step at address " +
                                 std::to_string(step.address) + " that read it";
                return;
            }
            // The counters are 24 bits and wrap; a change is counted across the wrap.
            const std::uint32_t change = (got.value - *(*before)[i]) % kCounterModulus;
            if (change != static_cast<std::uint32_t>(want.value))
                return Mismatch(expected,
                                name + " changed by " + std::to_string(change) + " (" +
                                    std::to_string(*(*before)[i]) + " -> " + std::to_string(got.value) + ")",
                                result);
            continue;
        }
        const bool ok = want.form == CounterExpect::Form::Exact
                            ? got.value == static_cast<std::uint32_t>(want.value)
                            : got.value >= static_cast<std::uint32_t>(want.value);
        if (!ok) return Mismatch(expected, name + " " + std::to_string(got.value), result);
    }
}

void ServiceSteps::pin(const Step& step, StepResult& result) {
    const ServiceStep& s = step.service;
    devices::Device device(m_link, step.address);
    const devices::Outcome entered = devices::EnterPin(device, s.pin);
    if (entered != devices::Outcome::Ok)
        return Refused(entered, "PIN entered (218 acknowledged)", result, kUnanswered);
    if (s.pinAction == ServiceStep::PinAction::Enter) {
        result.message = "PIN entered: acknowledged";
        return;
    }
    const bool change = s.pinAction == ServiceStep::PinAction::Change;
    const devices::Outcome set = devices::NewPin(device, change ? s.newPin : 0);
    const std::string expected = change ? "PIN changed (219 acknowledged)" : "PIN cleared (219 acknowledged)";
    // 219 is itself protected: after an acknowledged 218, silence means the old PIN was wrong.
    if (set == devices::Outcome::NoReply)
        return Mismatch(expected, "no reply to 219: the old PIN may be wrong", result);
    if (set != devices::Outcome::Ok) return Refused(set, expected, result, kUnanswered);
    result.message = change ? "PIN changed" : "PIN cleared";
}

void ServiceSteps::baud(const Step& step, StepResult& result) {
    const ServiceStep& s = step.service;
    devices::Device device(m_link, step.address);
    using devices::BaudOperation;
    if (s.switchRate) {
        const std::string rate = std::to_string(*s.switchRate);
        const auto reply = devices::Baud(device, BaudOperation::Switch, *devices::BaudCodeOf(*s.switchRate));
        if (!reply.ok())
            return Refused(reply.outcome, "a switch to " + rate + " baud acknowledged (113)", result,
                           kUnanswered);
        m_link.sio.SioBaud(m_link.comPort, serial::BaudCodeOfRate(*s.switchRate));
        if (devices::SimplePoll(m_link, step.address) != devices::Outcome::Ok) {
            m_link.sio.SioBaud(m_link.comPort, serial::BaudCodeOfRate(m_hostRate));
            return Mismatch("a simple poll answered at " + rate + " baud",
                            "no answer at " + rate + "; the host went back to " + std::to_string(m_hostRate) +
                                " baud and the device may be at " + rate,
                            result);
        }
        m_hostRate = *s.switchRate;
        result.message = "now at " + rate + " baud; other devices on the line stay at their rate";
    }
    const auto check = [&](BaudOperation operation, long want, const char* what) {
        const auto reply = devices::Baud(device, operation);
        const std::string expected = std::string(what) + " " + std::to_string(want) + " baud";
        if (!reply.ok()) {
            Refused(reply.outcome, expected, result, kUnanswered);
            return false;
        }
        result.message +=
            (result.message.empty() ? "" : "; ") + std::string(what) + " " + RateText(reply.value);
        if (devices::RateOfBaudCode(reply.value) != want) {
            Mismatch(expected, std::string(what) + " " + RateText(reply.value), result);
            return false;
        }
        return true;
    };
    if (s.expectRate && !check(BaudOperation::InUse, *s.expectRate, "in use")) return;
    if (s.expectMax && !check(BaudOperation::Maximum, *s.expectMax, "at most")) return;
    if (!s.switchRate && !s.expectRate && !s.expectMax) check(BaudOperation::InUse, 0, "in use");
}

void ServiceSteps::storage(const Step& step, StepResult& result) {
    const ServiceStep& s = step.service;
    devices::Device device(m_link, step.address);
    const auto info = devices::Storage(device);
    if (!info.ok()) return Refused(info.outcome, "what the device stores (216)", result, kUnanswered);
    const bool reading = s.readBlock.has_value();
    const int block = reading ? *s.readBlock : *s.writeBlock;
    const int blocks = reading ? info.value.readBlocks : info.value.writeBlocks;
    const std::string what = "block " + std::to_string(block);
    if (block >= blocks)
        return Mismatch(std::string("a block the device ") + (reading ? "reads" : "writes") + " (216)",
                        std::to_string(blocks) + (reading ? " readable" : " writable") + " blocks, " + what +
                            " is beyond them",
                        result);
    if (reading) {
        const auto read = devices::ReadBlock(device, static_cast<std::uint8_t>(block));
        if (!read.ok()) return Refused(read.outcome, what + " read (215)", result, kUnanswered);
        result.message = what + ": " + Hex(read.value);
        if (!s.expectData) return;
        bool same = read.value.size() == s.expectData->size();
        for (std::size_t i = 0; same && i < read.value.size(); ++i)
            same = (*s.expectData)[i] < 0 || (*s.expectData)[i] == read.value[i];
        if (!same) Mismatch(what + ": " + HexPattern(*s.expectData), result.message, result);
        return;
    }
    if (static_cast<int>(s.data.size()) != info.value.writeBytes)
        return Mismatch(what + " of " + std::to_string(info.value.writeBytes) + " bytes (216)",
                        std::to_string(s.data.size()) + " bytes in the step", result);
    const auto written = devices::WriteBlock(device, static_cast<std::uint8_t>(block), s.data);
    if (Verified(
            written, what, [](const std::vector<std::uint8_t>& bytes) { return Hex(bytes); }, result))
        result.message = what + " written and read back: " + Hex(s.data);
}

}  // namespace sequences
