#include "vbus/Bus.h"

#include <algorithm>
#include <map>

namespace vbus {

void Collide(Bytes& into, const Bytes& other) {
    if (other.size() > into.size()) into.resize(other.size(), 0xFF);
    for (std::size_t i = 0; i < other.size(); ++i) into[i] &= other[i];
}

std::string Label(const DeviceModel& device) {
    return device.kind() + "@" + std::to_string(device.address()) + (device.crc16() ? ":crc16" : "");
}

Bus::Bus(unsigned seed) : m_seed(seed) {}

DeviceModel& Bus::add(std::unique_ptr<DeviceModel> device) {
    device->seedAddressRandom(m_seed, m_devices.size());
    m_devices.push_back(std::move(device));
    return *m_devices.back();
}

bool Bus::removeAt(std::uint8_t address) {
    const auto before = m_devices.size();
    std::erase_if(m_devices, [address](const auto& d) { return d->address() == address; });
    return m_devices.size() != before;
}

DeviceModel* Bus::deviceAt(std::uint8_t address) const {
    for (const auto& d : m_devices)
        if (d->address() == address) return d.get();
    return nullptr;
}

std::optional<Bytes> Bus::clearAt(std::span<const std::uint8_t> frame) const {
    if (frame.empty()) return std::nullopt;
    for (const auto& d : m_devices)
        if (d->address() == frame[0])
            if (auto clear = d->clearOf(frame)) return clear;
    return std::nullopt;
}

std::vector<Emission> Bus::route(std::span<const std::uint8_t> frame, double nowMs) {
    auto request = ParseRequest(frame);
    // An enciphered frame holds in neither form; its device reads it once deciphered.
    std::optional<Bytes> clear;
    if (!request && (clear = clearAt(frame))) request = ParseRequest(*clear);
    if (!request) return {};
    if (m_responder) return m_responder(frame, nowMs);
    if (m_faults.silentHeaders.count(request->header)) return {};
    // A device still starting again after a reset hears nothing.
    auto resting = [&](const DeviceModel& d) {
        auto it = m_silentUntil.find(d.address());
        return it != m_silentUntil.end() && nowMs < it->second;
    };
    const bool poll = cctalk::Is(request->header, cctalk::Header::AddressPoll) ||
                      cctalk::Is(request->header, cctalk::Header::AddressClash);

    if (poll) {
        // Keyed by delay: devices that pick the same moment talk over each other.
        std::map<double, Emission> answers;
        for (const auto& d : m_devices) {
            if (m_faults.silent.count(d->address()) || !d->hears(m_hostRate) || resting(*d)) continue;
            const std::uint8_t address = d->address();
            Bytes bytes = d->reply(frame, nowMs);
            if (bytes.empty()) continue;
            const double delay =
                4.0 * (cctalk::Is(request->header, cctalk::Header::AddressPoll) ? address : d->clashSlot());
            auto [it, fresh] = answers.try_emplace(delay, Emission{delay, bytes, Label(*d)});
            if (!fresh) {
                Collide(it->second.bytes, bytes);
                it->second.from += "+" + Label(*d);
            }
        }
        std::vector<Emission> out;
        for (auto& [delay, e] : answers) out.push_back(std::move(e));
        return out;
    }

    if (m_faults.answerOtherAddress && request->destination != 0 && !deviceAt(request->destination) &&
        m_lastAnswered && deviceAt(*m_lastAnswered)) {
        const Bytes moved =
            request->crc16 ? BuildCrc16Frame(*m_lastAnswered, request->header, request->data)
                           : BuildFrame(*m_lastAnswered, request->source, request->header, request->data);
        return route(moved, nowMs);
    }
    const bool everyone =
        request->destination == 0 && cctalk::Is(request->header, cctalk::Header::AddressRandom);
    if ((request->destination == 0 && !everyone) || m_faults.silent.count(request->destination)) return {};
    Emission e;
    bool answered = false;
    for (const auto& d : m_devices) {
        if ((!everyone && d->address() != request->destination) || !d->hears(m_hostRate) || resting(*d))
            continue;
        if (everyone && m_faults.silent.count(d->address())) continue;
        Bytes bytes;
        auto fault =
            std::find_if(m_faults.headerFaults.begin(), m_faults.headerFaults.end(), [&](const auto& f) {
                return f.header == request->header && (f.address == 0 || f.address == request->destination);
            });
        if (fault != m_faults.headerFaults.end() && d->accepts(frame))
            bytes = d->frameReply(request->source, Answer{fault->replyHeader, {}});
        else
            bytes = d->reply(frame, nowMs);
        bytes = breakRules(*d, *request, frame, std::move(bytes), nowMs);
        if (bytes.empty()) continue;
        if (!answered) {
            e = Emission{d->responseDelayMs() + d->takeExtraDelayMs(), std::move(bytes), Label(*d)};
            answered = true;
        } else {
            Collide(e.bytes, bytes);
            e.from += "+" + Label(*d);
        }
    }
    if (!answered) return {};
    if (!everyone) m_lastAnswered = request->destination;
    ++m_framedReplies;
    if (m_faults.badChecksumEvery > 0 && m_framedReplies % m_faults.badChecksumEvery == 0) ++e.bytes.back();
    if (m_faults.brokenHeaders.count(request->header))
        e.bytes.resize(std::max<std::size_t>(1, e.bytes.size() / 2));
    return {std::move(e)};
}

Bytes Bus::breakRules(DeviceModel& d, const Request& request, std::span<const std::uint8_t> frame,
                      Bytes bytes, double nowMs) {
    const Faults& f = m_faults;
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
            m_counterUnmoved.erase(d.address());
        }
    }
    if (f.shortReplies.count(request.header) && !answer.data.empty()) {
        answer.data.pop_back();
        changed = true;
    }
    return changed ? d.frameReply(request.source, answer) : bytes;
}

Bytes Bus::answer(std::span<const std::uint8_t> frame, double nowMs) {
    Bytes all;
    for (const auto& e : route(frame, nowMs)) all.insert(all.end(), e.bytes.begin(), e.bytes.end());
    return all;
}

void AddDefaultDevices(Bus& bus, unsigned seed, const DeviceSettings& settings) {
    for (const auto& [kind, address] : DefaultDevices())
        bus.add(MakeDevice(kind, address, seed + address, settings));
}

}  // namespace vbus
