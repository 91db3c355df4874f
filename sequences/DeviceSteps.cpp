#include "sequences/DeviceSteps.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "cctalk/BusScan.h"
#include "cctalk/EncryptionSupport.h"
#include "cctalk/TextEscape.h"
#include "devices/AcceptorWatch.h"
#include "devices/Hopper.h"
#include "devices/PayoutJob.h"
#include "devices/Totals.h"
#include "sequences/StepFailure.h"

namespace sequences {

namespace {

std::string Mask(std::uint16_t mask) {
    std::string channels;
    for (int channel = 1; channel <= 16; ++channel)
        if (mask & (1u << (channel - 1))) channels += (channels.empty() ? "" : ",") + std::to_string(channel);
    return "channels [" + channels + "]";
}

std::uint16_t Bits(const std::vector<int>& channels) {
    std::uint16_t mask = 0;
    for (int channel : channels) mask = static_cast<std::uint16_t>(mask | (1u << (channel - 1)));
    return mask;
}

std::string List(const std::string& what, const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items) text += (text.empty() ? "" : ", ") + item;
    return what + " [" + text + "]";
}

// Takes the first expected item that the event satisfies, by channel number or by ID text.
bool TakeMatch(std::vector<std::string>& pending, const devices::DeviceEvent& event) {
    const std::string channel = std::to_string(event.channel);
    const auto it = std::find_if(pending.begin(), pending.end(), [&](const std::string& item) {
        return item == channel || (event.id && item == event.id->text);
    });
    if (it == pending.end()) return false;
    pending.erase(it);
    return true;
}

std::string EventText(const devices::DeviceEvent& event) {
    if (event.kind == devices::EventKind::Coin || event.kind == devices::EventKind::Bill ||
        event.kind == devices::EventKind::Escrow) {
        std::string text = std::to_string(event.channel);
        if (event.id && event.id->programmed) {
            text += " (" + cctalk::Printable(event.id->text);
            if (event.id->amount)
                text += " " + event.id->amount->text() + " " + cctalk::Printable(event.id->amount->currency);
            text += ")";
        }
        if (event.kind == devices::EventKind::Escrow) text += " in escrow";
        return text;
    }
    return std::string(devices::EventKindName(event.kind)) + " " + std::to_string(event.code) + " " +
           event.name;
}

bool WantsIds(const std::vector<std::string>& items) {
    return std::any_of(items.begin(), items.end(), [](const std::string& item) {
        return item.empty() || item.find_first_not_of("0123456789") != std::string::npos;
    });
}

}  // namespace

DeviceSteps::DeviceSteps(cctalk::Link& link, const RunHooks& hooks) : m_link(link), m_hooks(hooks) {}
DeviceSteps::~DeviceSteps() = default;

devices::CoinAcceptor& DeviceSteps::coinAcceptor(std::uint8_t address) {
    auto& slot = m_coins[address];
    if (!slot) slot = std::make_unique<devices::CoinAcceptor>(m_link, address);
    return *slot;
}

devices::BillValidator& DeviceSteps::billValidator(std::uint8_t address) {
    auto& slot = m_bills[address];
    if (!slot) slot = std::make_unique<devices::BillValidator>(m_link, address);
    return *slot;
}

void DeviceSteps::run(const Step& step, StepResult& result) {
    switch (step.kind) {
        case Step::Kind::Info:
            return info(step, result);
        case Step::Kind::Selfcheck:
            return selfcheck(step, result);
        case Step::Kind::Inhibit:
            return inhibit(step, result);
        case Step::Kind::Credits:
            return credits(step, result);
        case Step::Kind::Bills:
            return bills(step, result);
        case Step::Kind::Payout:
            return payout(step, result);
        default:
            return;
    }
}

void DeviceSteps::info(const Step& step, StepResult& result) {
    devices::Device device(m_link, step.address);
    const auto category = device.category();
    if (!category.ok()) return Refused(category.outcome, "a category (245)", result);
    const cctalk::DeviceIdentity who = device.identity();
    const std::string& text = category.value;
    // What the device sent is shown printable; the comparison is with the bytes themselves.
    const auto shown = [](const std::optional<std::string>& t) { return t ? cctalk::Printable(*t) : "?"; };
    result.message = "category " + cctalk::Printable(text) + ", manufacturer " + shown(who.manufacturer) +
                     ", product " + shown(who.product) + ", serial " +
                     (who.serial ? std::to_string(*who.serial) : "?");
    if (step.device.category && *step.device.category != text)
        Mismatch("category \"" + *step.device.category + "\"", "category \"" + cctalk::Printable(text) + "\"",
                 result);
    if (!step.device.encryptionProtocol && !step.device.encryptionCommand) return;
    // 111 in clear, with a short wait: a device without encryption mostly does not know it.
    const cctalk::EmptyReads wait = m_link.firstByte;
    m_link.firstByte = cctalk::kEncryptionSupportWait;
    const auto reply =
        device.ask(cctalk::Header::RequestEncryptionSupport, cctalk::kEncryptionSupportRequest);
    m_link.firstByte = wait;
    const auto support =
        reply.ok() ? cctalk::DecodeEncryptionSupport(reply.value.data(), reply.value.size()) : std::nullopt;
    const std::string protocol = support ? support->protocolName() : "none";
    const std::string command = support ? support->commandName() : "none";
    result.message += ", encryption " + protocol + "/" + command;
    const std::string wanted = step.device.encryptionProtocol.value_or(protocol) + "/" +
                               step.device.encryptionCommand.value_or(command);
    if (wanted != protocol + "/" + command)
        Mismatch("encryption " + wanted, "encryption " + protocol + "/" + command, result);
}

void DeviceSteps::selfcheck(const Step& step, StepResult& result) {
    devices::Device device(m_link, step.address);
    const auto check = device.selfCheck();
    const int expected = step.device.code.value_or(0);
    if (!check.ok()) return Refused(check.outcome, "code " + std::to_string(expected), result);
    result.message = "code " + std::to_string(check.value.code) + " (" + check.value.name + ")";
    if (check.value.code != expected) Mismatch("code " + std::to_string(expected), result.message, result);
}

void DeviceSteps::inhibit(const Step& step, StepResult& result) {
    const DeviceStep& d = step.device;
    devices::Device device(m_link, step.address);
    if (d.only || !d.enable.empty() || !d.disable.empty()) {
        const auto found = device.inhibits();
        if (!found.ok()) return Refused(found.outcome, "the inhibit mask (230)", result);
        std::uint16_t mask = d.only ? Bits(*d.only) : found.value;
        mask = static_cast<std::uint16_t>((mask | Bits(d.enable)) & ~Bits(d.disable));
        if (const auto wrote = device.setInhibits(mask); wrote != devices::Outcome::Ok)
            return Refused(wrote, "the inhibit mask written (231)", result);
        const auto back = device.inhibits();
        if (!back.ok()) return Refused(back.outcome, Mask(mask), result);
        result.message = Mask(back.value);
        if (back.value != mask) return Mismatch(Mask(mask), Mask(back.value), result);
    }
    if (d.masterAccept) {
        const std::string want = *d.masterAccept ? "master accept" : "master inhibit";
        if (const auto wrote = device.setMasterAccept(*d.masterAccept); wrote != devices::Outcome::Ok)
            return Refused(wrote, want + " written (228)", result);
        const auto back = device.masterAccept();
        if (!back.ok()) return Refused(back.outcome, want, result);
        if (back.value != *d.masterAccept)
            return Mismatch(want, back.value ? "master accept" : "master inhibit", result);
    }
}

namespace {

// What differs between watching coins and watching bills: which events count for the items
// expected, and the words for them.
struct Watch {
    std::function<bool(const devices::DeviceEvent&)> counts;
    const char* unit;    // "coins" or "bills"
    const char* answer;  // "an answer to 229"
};

// Opens the master inhibit when the step asks, polls every 100 ms until every expected item came,
// the time is up or the run stops, puts the master inhibit back and judges the step. The events
// an address's first poll finds already buffered are named but never counted.
void WatchEvents(const Step& step, StepResult& result, devices::AcceptorWatch& watch, const RunHooks& hooks,
                 const Watch& what) {
    using Phase = devices::AcceptorWatch::Phase;
    const DeviceStep& d = step.device;
    while (watch.phase() == Phase::ReadMaster || watch.phase() == Phase::OpenMaster) watch.step();
    const auto& report = watch.report();
    if (report.masterRead != devices::Outcome::Ok)
        return Refused(report.masterRead, "the master inhibit (227)", result);
    if (report.masterOpen != devices::Outcome::Ok)
        return Refused(report.masterOpen, "master accept written (228)", result);

    std::vector<std::string> pending = d.items, arrived;
    devices::Totals totals;
    std::string ready;
    const double deadline = hooks.nowMs() + d.withinS * 1000.0;
    devices::Outcome failure = devices::Outcome::Ok;
    for (bool first = true;; first = false) {
        if (!first) hooks.sleepMs(100);
        const devices::PollResult poll = *watch.step().poll;
        failure = poll.outcome;
        if (poll.baseline) {
            std::vector<std::string> buffered;
            for (const devices::DeviceEvent& event : poll.buffered) buffered.push_back(EventText(event));
            ready = "ready: event counter " + std::to_string(poll.counter) + ", " +
                    List("buffered", buffered) + "; ";
        }
        for (const devices::DeviceEvent& event : poll.events) {
            arrived.push_back(EventText(event));
            if (what.counts(event)) {
                TakeMatch(pending, event);
                totals.add(event);
            }
        }
        if (poll.lost) arrived.push_back(std::to_string(poll.lost) + " lost");
        while (watch.phase() == Phase::Route) {
            const auto routed = watch.step();
            if (!routed.route->routed())
                arrived.push_back("route refused: " +
                                  (routed.route->errorCode
                                       ? routed.route->error
                                       : std::string(devices::OutcomeText(routed.outcome))));
        }
        if (failure == devices::Outcome::LineFault) break;
        // The first read of an acceptor only sets where counting starts: one more is needed.
        if ((pending.empty() && !poll.baseline) || hooks.nowMs() >= deadline || (hooks.stop && hooks.stop()))
            break;
    }
    watch.stop();
    while (!watch.done()) watch.step();
    result.message = ready + List(what.unit, arrived);
    // What the counted ones come to, where their amounts are known.
    for (const auto& currency : totals.perCurrency())
        if (currency.amount)
            result.message += "; " + cctalk::Printable(currency.currency) + " " + currency.amount->text();
    if (!pending.empty()) return Mismatch(List(what.unit, d.items), List(what.unit, arrived), result);
    if (failure != devices::Outcome::Ok) return Refused(failure, what.answer, result);
    if (report.restore != devices::Outcome::Ok)
        Refused(report.restore, "the master inhibit put back (228)", result);
}

}  // namespace

void DeviceSteps::credits(const Step& step, StepResult& result) {
    devices::CoinAcceptor& acceptor = coinAcceptor(step.address);
    if (WantsIds(step.device.items) && !acceptor.knownIds()[1]) acceptor.readCoinTable();
    devices::AcceptorWatch watch(acceptor, {step.device.accept, devices::EscrowChoice::Hold});
    WatchEvents(step, result, watch, m_hooks,
                {[](const devices::DeviceEvent& event) { return event.kind == devices::EventKind::Coin; },
                 "coins", "an answer to 229"});
}

void DeviceSteps::bills(const Step& step, StepResult& result) {
    const DeviceStep& d = step.device;
    devices::BillValidator& validator = billValidator(step.address);
    if (WantsIds(d.items) && !validator.knownIds()[1]) validator.readBillTypes();
    devices::AcceptorWatch watch(validator, {d.accept, d.escrow});
    WatchEvents(
        step, result, watch, m_hooks,
        {[&d](const devices::DeviceEvent& event) {
             // A bill counts once stacked; when it is returned or held, once it sits in escrow.
             return event.kind == devices::EventKind::Bill ||
                    (event.kind == devices::EventKind::Escrow && d.escrow != devices::EscrowChoice::Accept);
         },
         "bills", "an answer to 159"});
}

void DeviceSteps::payout(const Step& step, StepResult& result) {
    const DeviceStep& d = step.device;
    devices::Hopper hopper(m_link, step.address);
    devices::PayoutJob job(hopper, static_cast<std::uint8_t>(d.coins), d.mode);
    const double deadline = m_hooks.nowMs() + d.withinS * 1000.0;
    bool stopped = false;
    while (!job.done()) {
        if (!stopped && (m_hooks.nowMs() >= deadline || (m_hooks.stop && m_hooks.stop()))) {
            job.stop(m_hooks.nowMs() >= deadline ? devices::StopReason::Timeout
                                                 : devices::StopReason::Interrupted);
            stopped = true;
        }
        const devices::PayoutJob::Phase ran = job.step();
        // A port that closed itself answers nothing more: the step ends now, not at its deadline.
        if (m_hooks.portAlive && !m_hooks.portAlive()) {
            job.portGone();
            break;
        }
        if (ran == devices::PayoutJob::Phase::Polling) m_hooks.sleepMs(100);
    }
    const auto& report = job.report();
    const int paid = d.paid.value_or(d.coins), unpaid = d.unpaid.value_or(0);
    const std::string got =
        "paid " + std::to_string(report.paid) + ", unpaid " + std::to_string(report.unpaid);
    result.message = got;
    if (report.failure != devices::Outcome::Ok)
        return Refused(report.failure, "paid " + std::to_string(paid) + ", unpaid " + std::to_string(unpaid),
                       result);
    if (report.stopped != devices::StopReason::None)
        return Mismatch("a payout within " + std::to_string(static_cast<int>(d.withinS)) + " s",
                        got + ", stopped: " + devices::StopReasonName(report.stopped), result);
    if (report.paid != paid || report.unpaid != unpaid)
        Mismatch("paid " + std::to_string(paid) + ", unpaid " + std::to_string(unpaid), got, result);
}

}  // namespace sequences
