#include "devices/ClashResolver.h"

#include <algorithm>
#include <cstdlib>
#include <map>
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
    // A program that ended before its last replies came (a scan at a shared address does) leaves
    // them on the line; the first address poll would read them for its echo.
    DrainLine(link);
    // The devices alone at the start, by serial: they never clashed, so each ends where it was.
    std::map<std::uint32_t, std::uint8_t> bystanders;
    // Where a random draw landed on a bystander: the address the drawn device came from.
    std::map<std::uint8_t, std::uint8_t> landedFrom;
    const auto homeOf = [&](std::uint8_t address) {
        const auto it = landedFrom.find(address);
        return it == landedFrom.end() ? address : it->second;
    };
    for (; report.rounds < rounds; ++report.rounds) {
        if (stopped()) {
            report.interrupted = true;
            break;
        }
        const auto present = AddressPoll(link);
        if (!present) {
            report.noEcho = true;
            break;
        }
        std::vector<std::uint8_t> clashed, alone;
        for (const std::uint8_t address : *present) {
            std::optional<std::uint32_t> serial;
            if (!AloneAt(link, address, &serial)) {
                clashed.push_back(address);
                continue;
            }
            alone.push_back(address);
            if (report.rounds == 0 && serial) bystanders.emplace(*serial, address);
        }
        report.clashesLeft = static_cast<int>(clashed.size());
        if (clashed.empty()) break;

        const std::uint8_t shared = clashed.front();
        const std::uint8_t home = homeOf(shared);
        Device there(link, shared);
        there.exchange(cctalk::Header::AddressRandom);  // every device there answers at once: not judged
        const auto after = AddressPoll(link);
        if (!after) {
            report.noEcho = true;
            break;
        }
        std::set<std::uint8_t> taken(after->begin(), after->end());
        std::vector<std::uint8_t> drawn;
        for (const std::uint8_t address : *after)
            if (!present->count(address)) drawn.push_back(address);
        // A draw that landed on a bystander makes a clash there; its device goes back toward home.
        for (const std::uint8_t address : alone)
            if (address != shared && after->count(address) && !AloneAt(link, address))
                landedFrom[address] = home;
        // The shared address is free again only when no device stayed behind on it (two left
        // there answer at once, which is no silence either).
        const bool sharedFree = SilentAt(link, shared);
        if (sharedFree) taken.erase(shared);
        // A bystander's address stays its own even while it is away.
        for (const auto& [serial, address] : bystanders) taken.insert(address);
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
            const auto bystander = move.serial ? bystanders.find(*move.serial) : bystanders.end();
            const bool returning = bystander != bystanders.end();
            const std::uint8_t from = returning ? bystander->second : home;
            // Its own address is taken only by itself, unless a device still answers there.
            if (returning && (!after->count(from) || (from == shared && sharedFree))) taken.erase(from);
            const std::uint8_t to = taken.count(from) ? NearestFree(from, taken) : from;
            if (to == 0) continue;
            const AddressMove moved = ChangeAddress(link, at, to);
            if (!moved.verified()) continue;
            taken.erase(at);
            taken.insert(to);
            // A bystander put back where it was has not moved.
            if (returning && to == from) continue;
            move.from = from;
            move.to = to;
            report.moves.push_back(move);
        }
    }
    // What the last round left is what an address poll and the serials say now.
    if (!report.interrupted && !report.noEcho && report.rounds == rounds) {
        report.clashesLeft = 0;
        if (const auto present = AddressPoll(link))
            for (const std::uint8_t address : *present)
                if (!AloneAt(link, address)) ++report.clashesLeft;
    }
    return report;
}

}  // namespace devices
