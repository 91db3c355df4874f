/*
 * Takes one request frame from the host and works out which simulated ccTalk devices answer it,
 * with what bytes and after what delay. Routing first parses the frame, then hands it to a
 * responder if one is set, gathers colliding bytes for an address-finding header, or asks the
 * addressed device for a framed reply. Injected faults are merged per device and applied on the
 * way out, some to the reply's data and some to its finished bytes. Reset silence, checksum counts
 * and the last answered address persist between calls, so the result depends on the frames routed
 * before.
 */
#include "vbus/Bus.h"

#include <algorithm>
#include <map>

namespace vbus {

// Pads the shorter answer with 0xFF, the idle level, so the longer one's tail survives the AND
// untouched. Where both send, 0x05 and 0x03 mix to 0x01.
void Collide(Bytes& into, const Bytes& other) {
    if (other.size() > into.size()) into.resize(other.size(), 0xFF);
    for (std::size_t i = 0; i < other.size(); ++i) into[i] &= other[i];
}

std::string Label(const DeviceModel& device) {
    return device.kind() + "@" + std::to_string(device.address()) + (device.crc16() ? ":crc16" : "");
}

Bus::Bus(unsigned seed) : m_seed(seed) {}

DeviceModel& Bus::add(std::unique_ptr<DeviceModel> device) {
    // Seeded before the push, so the first device gets index 0.
    device->seedAddressRandom(m_seed, m_devices.size());
    m_devices.push_back(std::move(device));
    return *m_devices.back();
}

bool Bus::removeAt(std::uint8_t address) {
    const auto before = m_devices.size();
    std::erase_if(m_devices, [&](const auto& d) {
        if (d->address() != address) return false;
        // Both maps are keyed by raw pointer, so their entries must go while the device still
        // exists; a later device allocated at the same address would otherwise inherit them.
        m_deviceFaults.erase(d.get());
        m_framedReplies.erase(d.get());
        return true;
    });
    return m_devices.size() != before;
}

DeviceModel* Bus::deviceAt(std::uint8_t address) const {
    for (const auto& d : m_devices)
        if (d->address() == address) return d.get();
    return nullptr;
}

std::optional<Bytes> Bus::clearAt(std::span<const std::uint8_t> frame) const {
    if (frame.empty()) return std::nullopt;
    // Several devices may share an address; the first that can decipher the frame decides.
    for (const auto& d : m_devices)
        if (d->address() == frame[0])
            if (auto clear = d->clearOf(frame)) return clear;
    return std::nullopt;
}

bool Bus::hears(const DeviceModel& d) const {
    // A device still at the line's rate hears a host that runs at another as noise, once the
    // line's rate is known to matter; one that switched (113) hears only a host that followed.
    if (d.baudRate() == 0 && m_lineRate > 0 && m_hostRate > 0) return m_hostRate == m_lineRate;
    return d.hears(m_hostRate);
}

void Bus::setDeviceFaults(const DeviceModel& device, Faults faults) {
    m_deviceFaults[&device] = std::move(faults);
}

namespace {

template <typename T>
void Join(std::set<T>& into, const std::set<T>& from) {
    into.insert(from.begin(), from.end());
}

}  // namespace

// Returns either m_faults or f, so f must outlive the reference. Sets are united, times take the
// larger value (a gap of 2 ms on the bus and 5 ms on the device gives 5), and the device's own
// checksum interval and reset counter replace the bus's when set.
const Faults& Bus::faultsOf(const DeviceModel& d, Faults& f) const {
    const auto own = m_deviceFaults.find(&d);
    if (own == m_deviceFaults.end()) return m_faults;
    f = m_faults;
    const Faults& o = own->second;
    // A device's own silence is kept without an address, so it follows the device when it moves.
    if (!o.silent.empty()) f.silent.insert(d.address());
    // Bound to the address the device has now, and placed behind the bus's entries: route() takes
    // the first match, so a bus fault for the same header wins.
    for (auto h : o.headerFaults) f.headerFaults.push_back({h.header, d.address(), h.replyHeader});
    Join(f.brokenHeaders, o.brokenHeaders);
    Join(f.shortReplies, o.shortReplies);
    Join(f.silentHeaders, o.silentHeaders);
    f.nakUnknown = f.nakUnknown || o.nakUnknown;
    if (o.badChecksumEvery > 0) f.badChecksumEvery = o.badChecksumEvery;
    f.byteGapMs = std::max(f.byteGapMs, o.byteGapMs);
    f.lateMs = std::max(f.lateMs, o.lateMs);
    f.afterResetMs = std::max(f.afterResetMs, o.afterResetMs);
    if (o.counterAfterReset >= 0) f.counterAfterReset = o.counterAfterReset;
    return f;
}

std::vector<Emission> Bus::route(std::span<const std::uint8_t> frame, double nowMs) {
    auto request = ParseRequest(frame);
    // An enciphered frame holds in neither form; its device reads it once deciphered.
    std::optional<Bytes> clear;
    if (!request && (clear = clearAt(frame))) request = ParseRequest(*clear);
    if (!request) return {};
    if (m_responder) {
        auto played = m_responder(frame, nowMs);
        for (auto& e : played) {
            // The responder's own values for these two are overwritten by the bus's faults.
            e.lateMs = m_faults.lateMs;
            e.byteGapMs = m_faults.byteGapMs;
        }
        return played;
    }
    if (m_faults.silentHeaders.count(request->header)) return {};
    // A device still starting again after a reset hears nothing.
    auto resting = [&](const DeviceModel& d) {
        auto it = m_silentUntil.find(d.address());
        return it != m_silentUntil.end() && nowMs < it->second;
    };
    const bool poll = cctalk::IsAddressFinding(request->header);

    // These answers are bare bytes rather than framed replies, so they bypass breakRules() and the
    // checksum and truncation faults.
    if (poll) {
        // Keyed by delay: devices that pick the same moment talk over each other.
        std::map<double, Emission> answers;
        for (const auto& d : m_devices) {
            Faults merged;
            const Faults& f = faultsOf(*d, merged);
            if (f.silent.count(d->address()) || f.silentHeaders.count(request->header) || !hears(*d) ||
                resting(*d))
                continue;
            const std::uint8_t address = d->address();
            Bytes bytes = d->reply(frame, nowMs);
            if (bytes.empty()) continue;
            // Four ms per step: a device at address 3 answers an address poll after 12 ms. Two
            // devices there share that key and become one mixed emission; the map also keeps the
            // answers in time order.
            const double delay =
                4.0 * (cctalk::Is(request->header, cctalk::Header::AddressPoll) ? address : d->clashSlot());
            auto [it, fresh] =
                answers.try_emplace(delay, Emission{delay, bytes, Label(*d), f.lateMs, f.byteGapMs});
            if (!fresh) {
                Collide(it->second.bytes, bytes);
                it->second.from += "+" + Label(*d);
            }
        }
        std::vector<Emission> out;
        for (auto& [delay, e] : answers) out.push_back(std::move(e));
        return out;
    }

    // The last answered device may have been removed or moved since, hence the second lookup.
    // Recursion ends after one step, because the rebuilt frame goes to an address that has a
    // device.
    if (m_faults.answerOtherAddress && request->destination != 0 && !deviceAt(request->destination) &&
        m_lastAnswered && deviceAt(*m_lastAnswered)) {
        const Bytes moved =
            request->crc16 ? BuildCrc16Frame(*m_lastAnswered, request->header, request->data)
                           : BuildFrame(*m_lastAnswered, request->source, request->header, request->data);
        return route(moved, nowMs);
    }
    // Destination 0 is the broadcast address; only an address random is carried out by all
    // devices, other framed broadcasts get no answer.
    const bool everyone =
        request->destination == 0 && cctalk::Is(request->header, cctalk::Header::AddressRandom);
    if ((request->destination == 0 && !everyone) || m_faults.silent.count(request->destination)) return {};
    Emission e;
    bool answered = false;
    for (const auto& d : m_devices) {
        if ((!everyone && d->address() != request->destination) || !hears(*d) || resting(*d)) continue;
        Faults merged;
        const Faults& f = faultsOf(*d, merged);
        if (f.silent.count(d->address()) || f.silentHeaders.count(request->header)) continue;
        Bytes bytes;
        auto fault = std::find_if(f.headerFaults.begin(), f.headerFaults.end(), [&](const auto& h) {
            return h.header == request->header && (h.address == 0 || h.address == d->address());
        });
        if (fault != f.headerFaults.end() && d->accepts(frame))
            bytes = d->frameReply(request->source, Answer{fault->replyHeader, {}});
        else
            bytes = d->reply(frame, nowMs);
        bytes = breakRules(*d, f, *request, frame, std::move(bytes), nowMs);
        // Must come before the checksum fault, which touches the last byte.
        if (bytes.empty()) continue;
        // The device's own count of framed replies for its own fault, the bus's for the bus's.
        const DeviceModel* counted =
            m_deviceFaults.count(d.get()) && m_deviceFaults.at(d.get()).badChecksumEvery > 0 ? d.get()
                                                                                             : nullptr;
        // Done after breakRules(), since framing the reply again would restore a good checksum.
        // With an interval of 3, replies 3, 6 and 9 are spoiled; the null key holds the count
        // shared by devices without an interval of their own.
        if (f.badChecksumEvery > 0 && ++m_framedReplies[counted] % f.badChecksumEvery == 0) ++bytes.back();
        // A 5-byte reply is cut to 2 bytes; at least one byte stays.
        if (f.brokenHeaders.count(request->header)) bytes.resize(std::max<std::size_t>(1, bytes.size() / 2));
        if (!answered) {
            e = Emission{d->responseDelayMs() + d->takeExtraDelayMs(), std::move(bytes), Label(*d), f.lateMs,
                         f.byteGapMs};
            answered = true;
        } else {
            // Only an address random, or several devices at one address, gets here; the first
            // device's delay stands for the mixed answer.
            Collide(e.bytes, bytes);
            e.from += "+" + Label(*d);
        }
    }
    if (m_addressWatch && (cctalk::Is(request->header, cctalk::Header::AddressChange) ||
                           cctalk::Is(request->header, cctalk::Header::AddressRandom)))
        m_addressWatch();
    if (!answered) return {};
    if (!everyone) m_lastAnswered = request->destination;
    return {std::move(e)};
}

// Unpacks the device's reply, alters its data and has the device frame it again, so that length
// and checksum fit the altered data. A reply that doesn't parse passes through as it is.
Bytes Bus::breakRules(DeviceModel& d, const Faults& f, const Request& request,
                      std::span<const std::uint8_t> frame, Bytes bytes, double nowMs) {
    if (bytes.empty()) {
        // Silence the device means (a header it does not know) turned into a NAK; a locked device's
        // silence and a frame in the other checksum form stay as they are.
        if (f.nakUnknown && request.destination == d.address() && d.accepts(frame) && !d.locked())
            return d.frameReply(request.source, Nak());
        return bytes;
    }
    auto reply = ParseRequestIn(bytes, d.crc16());
    if (!reply) return bytes;
    Answer answer{reply->header, Bytes(reply->data.begin(), reply->data.end())};
    bool changed = false;
    if (cctalk::Is(request.header, cctalk::Header::ResetDevice)) {
        // Counted from the start of the ACK: a reset at 1000 ms with a 2 ms response delay and 500
        // ms of silence leaves the address deaf until 1502 ms.
        if (f.afterResetMs > 0) m_silentUntil[d.address()] = nowMs + d.responseDelayMs() + f.afterResetMs;
        if (f.counterAfterReset >= 0) m_counterUnmoved.insert(d.address());
    }
    const bool eventRead = cctalk::Is(request.header, cctalk::Header::ReadBufferedCredit) ||
                           cctalk::Is(request.header, cctalk::Header::ReadBufferedBillEvents);
    if (eventRead && !answer.data.empty() && m_counterUnmoved.count(d.address())) {
        // The device's own counter is 0 until its first event; the fault shows another number until then.
        if (answer.data[0] == 0) {
            answer.data[0] = static_cast<std::uint8_t>(f.counterAfterReset);
            changed = true;
        } else {
            // The first event ends the fault for this address until another reset.
            m_counterUnmoved.erase(d.address());
        }
    }
    if (f.shortReplies.count(request.header) && !answer.data.empty()) {
        answer.data.pop_back();
        changed = true;
    }
    return changed ? d.frameReply(request.source, answer) : bytes;
}

// Keeps only the bytes; delays, gaps and sender names are dropped.
Bytes Bus::answer(std::span<const std::uint8_t> frame, double nowMs) {
    Bytes all;
    for (const auto& e : route(frame, nowMs)) all.insert(all.end(), e.bytes.begin(), e.bytes.end());
    return all;
}

// Adding the address gives each device its own seed: with seed 1, the device at address 2 gets 3.
void AddDefaultDevices(Bus& bus, unsigned seed, const DeviceSettings& settings) {
    for (const auto& [kind, address] : DefaultDevices())
        bus.add(MakeDevice(kind, address, seed + address, settings));
}

}  // namespace vbus
