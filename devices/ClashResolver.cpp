#include "devices/ClashResolver.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "devices/AddressJobs.h"
#include "devices/Device.h"

namespace devices {

namespace {

constexpr int kFirstAddress = 2;
constexpr int kLastAddress = 255;

// Whole answers to 242 from one device; two devices answering at once spoil the frame.
bool AloneAt(cctalk::Link& link, std::uint8_t address, std::optional<std::uint32_t>* serial = nullptr) {
    Device device(link, address);
    const auto reply = device.ask(cctalk::Header::RequestSerialNumber);
    if (reply.outcome == Outcome::BadChecksum || reply.outcome == Outcome::Malformed ||
        reply.outcome == Outcome::WrongSource)
        return false;
    if (serial && reply.ok() && reply.value.size() >= 3)
        *serial =
            reply.value[0] | (std::uint32_t{reply.value[1]} << 8) | (std::uint32_t{reply.value[2]} << 16);
    return true;
}

// The free address nearest to `to`, lower first on a tie; 0 when none is left.
std::uint8_t NearestFree(std::uint8_t to, const std::set<std::uint8_t>& taken) {
    for (int distance = 1; distance <= kLastAddress; ++distance)
        for (const int candidate : {to - distance, to + distance})
            if (candidate >= kFirstAddress && candidate <= kLastAddress &&
                !taken.count(static_cast<std::uint8_t>(candidate)))
                return static_cast<std::uint8_t>(candidate);
    return 0;
}

}  // namespace

ClashReport ResolveClashes(cctalk::Link& link, int rounds, const std::function<bool()>& stop) {
    ClashReport report;
    const auto stopped = [&] { return stop && stop(); };
    for (; report.rounds < rounds; ++report.rounds) {
        if (stopped()) {
            report.interrupted = true;
            break;
        }
        const auto present = AddressPoll(link);
        if (!present) break;
        std::vector<std::uint8_t> clashed;
        for (const std::uint8_t address : *present)
            if (!AloneAt(link, address)) clashed.push_back(address);
        report.clashesLeft = static_cast<int>(clashed.size());
        if (clashed.empty()) break;

        const std::uint8_t shared = clashed.front();
        Device there(link, shared);
        there.exchange(cctalk::Header::AddressRandom);  // every device there answers at once: not judged
        const auto after = AddressPoll(link);
        if (!after) break;
        std::set<std::uint8_t> taken(after->begin(), after->end());
        std::vector<std::uint8_t> drawn;
        for (const std::uint8_t address : *after)
            if (!present->count(address)) drawn.push_back(address);
        // The shared address is free again only when no device stayed behind on it.
        if (AloneAt(link, shared) && SimplePoll(link, shared) == Outcome::NoReply) taken.erase(shared);
        bool backHome = taken.count(shared) != 0;
        for (const std::uint8_t at : drawn) {
            if (stopped()) {
                report.interrupted = true;
                return report;
            }
            ClashMove move;
            // Two that drew the same address are left for the next round.
            if (!AloneAt(link, at, &move.serial)) continue;
            Device device(link, at);
            const auto category = device.category();
            if (category.ok()) move.category = category.value;
            const std::uint8_t to = backHome ? NearestFree(shared, taken) : shared;
            if (to == 0) continue;
            const AddressMove moved = ChangeAddress(link, at, to);
            if (!moved.verified()) continue;
            taken.erase(at);
            taken.insert(to);
            backHome = true;
            move.from = shared;
            move.to = to;
            report.moves.push_back(move);
        }
    }
    // What the last round left is what an address poll and the serials say now.
    if (!report.interrupted && report.rounds == rounds) {
        report.clashesLeft = 0;
        if (const auto present = AddressPoll(link))
            for (const std::uint8_t address : *present)
                if (!AloneAt(link, address)) ++report.clashesLeft;
    }
    return report;
}

}  // namespace devices
