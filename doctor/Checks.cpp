#include "doctor/Checks.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "cctalk/EncryptedFrame.h"
#include "cctalk/EncryptionSupport.h"

namespace doctor {

namespace {

using cctalk::ChecksumForm;
using cctalk::Header;
using cctalk::MakeRequest;

// The latest answer to an address poll or clash poll comes about 4 ms x 255 after it.
constexpr double kCollectWindowMs = 1100;
// While searching, an address the address poll did not name gets this long to start a reply: any
// device we know of starts within a few milliseconds.
constexpr double kSearchFirstByteMs = 40;
// A device that lost this many replies in a row is not polled further.
constexpr int kLostInARow = 3;
constexpr int kEchoFrames = 3;

std::string FormText(ChecksumForm form) {
    return form == ChecksumForm::Crc16 ? "CRC-16" : "8-bit";
}

std::string Join(const std::vector<std::string>& parts, const char* separator = ", ") {
    std::string text;
    for (const auto& p : parts) text += (text.empty() ? "" : separator) + p;
    return text;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

std::string Ms(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", ms);
    return text;
}

const char* VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Ok:
            return "ok";
        case Verdict::Warn:
            return "warn";
        case Verdict::Fail:
            return "fail";
        case Verdict::Skipped:
            break;
    }
    return "skipped";
}

Exchange Probe::exchange(const cctalk::TCcFrame& request, const ExchangeWaits& waits) {
    Exchange ex = RunExchange(link, clock, request, waits);
    ++framesSent;
    wireMs += static_cast<double>(ex.sent.size() + ex.reply.size()) * ByteMs(baud);
    if (ex.lineGone) lineGone = true;
    return ex;
}

CheckResult CheckEcho(Probe& probe) {
    CheckResult r{"echo", Verdict::Ok, {}, {}};
    probe.link.checksum = ChecksumForm::Sum8;
    // No device answers the host's own address, so only the echo comes back.
    ExchangeWaits waits;
    waits.firstByteMs = 0;
    // An adapter's delay shows on every echo, a busy host's late wake-up on one: of three sound
    // echoes the least late is judged. A missing or corrupt one is a fault at once.
    Exchange ex;
    double late = 0;
    for (int i = 0; i < kEchoFrames; ++i) {
        ex = probe.exchange(MakeRequest(cctalk::kHostAddress, Header::SimplePoll), waits);
        if (!ex.echoClean()) break;
        const double thisLate =
            ex.echo.back().atMs - ex.sentMs - static_cast<double>(ex.sent.size()) * ByteMs(probe.baud);
        late = i == 0 ? thisLate : std::min(late, thisLate);
    }
    const std::size_t n = ex.sent.size();
    const std::string sent = std::to_string(n) + " bytes sent to address 1";
    if (ex.lineGone) {
        r.verdict = Verdict::Fail;
        r.detail = "the port closed while the echo was read";
        r.advice = "Check that the adapter is still plugged in.";
        return r;
    }
    if (ex.echo.empty()) {
        r.verdict = Verdict::Fail;
        r.detail = "no echo: none of the " + sent + " came back within " + Ms(waits.echoMs) + " ms";
        r.advice =
            "Use a ccTalk interface that loops the host's own bytes back (a two-wire RS-232 link or a "
            "loose receive line gives no echo), and check its wiring and power.";
        return r;
    }
    if (!ex.echoComplete()) {
        r.verdict = Verdict::Fail;
        r.detail = "incomplete echo: " + std::to_string(ex.echo.size()) + " of the " + sent + " came back";
        r.advice = "Check the interface's receive wiring and that nothing else holds the line.";
        return r;
    }
    const double byteMs = ByteMs(probe.baud);
    if (const int differ = ex.echoDifferences(); differ > 0) {
        r.verdict = Verdict::Fail;
        r.detail = "corrupt echo: " + std::to_string(differ) + " of the " + sent + " came back different";
        r.advice =
            "Noise, a rate the interface does not follow or a device talking at the same time alters the "
            "host's own bytes: check the wiring, the interface's rate and that no device sends unasked.";
        return r;
    }
    const std::string times = byteMs > 0 ? " (" + Ms(late / byteMs) + " byte times)" : "";
    if (late > kLateEchoWarnMs) {
        r.verdict = Verdict::Warn;
        r.detail = "late echo: all " + sent + " came back unchanged, the last " + Ms(late) +
                   " ms after its own time on the line" + times;
        r.advice =
            "Lower the adapter's latency timer or use an interface that does not hold bytes back; a late "
            "echo eats into every reply's timeout.";
        return r;
    }
    r.detail = "all " + sent + " came back unchanged, the last " + Ms(std::max(late, 0.0)) +
               " ms after its own time on the line";
    return r;
}

const std::vector<int>& CommonRates() {
    static const std::vector<int> rates{9600, 19200, 38400, 57600, 115200, 4800};
    return rates;
}

CheckResult CheckBaud(Probe& probe, const BaudSearch& search, std::vector<DeviceReport>& devices) {
    CheckResult r{"baud", Verdict::Ok, {}, {}};
    std::vector<int> rates{search.firstRate};
    for (int rate : CommonRates())
        if (rate != search.firstRate) rates.push_back(rate);

    std::vector<std::string> tried;
    for (const int rate : rates) {
        if (probe.lineGone) break;
        if (search.setRate && !search.setRate(rate)) continue;
        probe.baud = rate;
        tried.push_back(std::to_string(rate));

        probe.link.checksum = ChecksumForm::Sum8;
        ExchangeWaits pollWaits;
        pollWaits.windowMs = kCollectWindowMs;
        const Exchange poll = probe.exchange(MakeRequest(0, Header::AddressPoll), pollWaits);
        std::set<std::uint8_t> named;
        // 0 and 1 are no device's address.
        for (const TimedByte& b : poll.reply)
            if (b.value >= 2) named.insert(b.value);

        std::set<std::uint8_t> candidates = named;
        candidates.insert(search.addresses.begin(), search.addresses.end());
        for (const std::uint8_t address : candidates) {
            for (const ChecksumForm form : {ChecksumForm::Sum8, ChecksumForm::Crc16}) {
                if (probe.lineGone) break;
                probe.link.checksum = form;
                ExchangeWaits waits;
                // A device the address poll named gets the full wait: it is there, only maybe slow.
                if (!named.count(address)) waits.firstByteMs = kSearchFirstByteMs;
                const Exchange ex = probe.exchange(MakeRequest(address, Header::SimplePoll), waits);
                if (ex.echoClean() && ex.replyFramed(form)) {
                    DeviceReport device;
                    device.address = address;
                    device.checksum = form;
                    devices.push_back(device);
                    break;
                }
            }
        }
        if (!devices.empty()) {
            std::vector<std::string> found;
            for (const DeviceReport& d : devices)
                found.push_back(std::to_string(d.address) + " (" + FormText(d.checksum) + ")");
            r.detail = "devices answer at " + std::to_string(rate) + " baud: address " + Join(found);
            if (rate != search.firstRate) {
                r.verdict = Verdict::Warn;
                r.detail = "nothing answered at " + std::to_string(search.firstRate) + " baud; " + r.detail;
                r.advice = "Set the port to " + std::to_string(rate) + " baud (cctalk --baud " +
                           std::to_string(rate) + ").";
            }
            return r;
        }
    }
    if (search.setRate && !probe.lineGone) search.setRate(search.firstRate);
    probe.baud = search.firstRate;
    r.verdict = Verdict::Fail;
    r.detail = "no device answered an address poll or a simple poll at " + Join(tried, ", ") + " baud";
    r.advice = "Check the devices' power, their connection to the bus and their addresses (--address).";
    return r;
}

CheckResult CheckChecksumForm(const std::vector<DeviceReport>& devices) {
    CheckResult r{"checksum", Verdict::Ok, {}, {}};
    if (devices.empty()) return {"checksum", Verdict::Skipped, "no device answered", {}};
    std::vector<std::string> forms, crc;
    for (const DeviceReport& d : devices) {
        forms.push_back(std::to_string(d.address) + " " + FormText(d.checksum));
        if (d.checksum == ChecksumForm::Crc16) crc.push_back(std::to_string(d.address));
    }
    r.detail = "address " + Join(forms);
    if (!crc.empty()) {
        r.verdict = Verdict::Warn;
        r.detail += "; address " + Join(crc) + " answers only the CRC-16 form";
        r.advice = "Send to address " + Join(crc, " and ") +
                   " in the CRC-16 checksum form (cctalk --crc16); it ignores 8-bit frames.";
    }
    return r;
}

CheckResult CheckTiming(Probe& probe, std::vector<DeviceReport>& devices) {
    if (devices.empty()) return {"timing", Verdict::Skipped, "no device answered", {}};
    const double byteMs = ByteMs(probe.baud);
    ExchangeWaits waits;
    // Long enough to see a gap that would make a host give up, and to measure it.
    waits.gapMs = 4 * kGapFailMs;
    for (DeviceReport& d : devices) {
        probe.link.checksum = d.checksum;
        std::vector<double> delays, gaps;
        int lostInARow = 0;
        for (int i = 0; i < kTimingPolls && !probe.lineGone && lostInARow < kLostInARow; ++i) {
            const Exchange ex = probe.exchange(MakeRequest(d.address, Header::SimplePoll), waits);
            ++d.polls;
            double gap = 0;
            for (std::size_t k = 1; k < ex.reply.size(); ++k)
                gap = std::max(gap, ex.reply[k].atMs - ex.reply[k - 1].atMs - byteMs);
            if (ex.reply.size() > 1) gaps.push_back(gap);
            if (ex.echoClean() && ex.replyFramed(d.checksum)) {
                // The first byte is read once it has ended on the line.
                delays.push_back(std::max(0.0, ex.reply.front().atMs - ex.echoEndMs() - byteMs));
                lostInARow = 0;
                continue;
            }
            ++d.lost;
            ++lostInARow;
            const bool whole = ex.replyWhole();
            if (ex.echoClean() && whole) ++d.badChecksums;
        }
        // A device's gaps show in every reply, a busy host's late wake-ups in a few: the gap most
        // replies show is the device's.
        if (!gaps.empty()) d.maxGapMs = Median(gaps);
        if (!delays.empty())
            d.replyDelayMs = DelayStats{*std::min_element(delays.begin(), delays.end()), Median(delays),
                                        *std::max_element(delays.begin(), delays.end())};
    }

    CheckResult r{"timing", Verdict::Ok, {}, {}};
    std::vector<std::string> lines;
    auto raise = [&r](Verdict v, std::string advice) {
        if (r.verdict == Verdict::Fail || (r.verdict == Verdict::Warn && v == Verdict::Warn)) return;
        r.verdict = v;
        r.advice = std::move(advice);
    };
    for (const DeviceReport& d : devices) {
        const std::string at = std::to_string(d.address);
        std::string line = "address " + at + ": ";
        if (d.replyDelayMs)
            line += "reply after " + Ms(d.replyDelayMs->min) + "/" + Ms(d.replyDelayMs->median) + "/" +
                    Ms(d.replyDelayMs->max) + " ms (min/median/max), ";
        line += "largest gap " + Ms(d.maxGapMs) + " ms, " + std::to_string(d.lost) + " of " +
                std::to_string(d.polls) + " lost";
        lines.push_back(line);
        if (d.polls > 0 && d.lost == d.polls)
            raise(Verdict::Fail, "The device at " + at +
                                     " stopped answering: check its power and wiring, and that no second "
                                     "device shares its address.");
        if (d.maxGapMs > kGapFailMs)
            raise(Verdict::Fail, "The device at " + at + " pauses " + Ms(d.maxGapMs) +
                                     " ms inside a reply, long enough for hosts to drop the frame: check its "
                                     "interface and the adapter's latency timer, or replace it.");
        else if (d.maxGapMs > kGapWarnMs)
            raise(Verdict::Warn, "The device at " + at + " pauses " + Ms(d.maxGapMs) +
                                     " ms inside a reply; senders should stay under 10 ms: check the "
                                     "adapter's latency timer and the device's interface.");
        if (d.lost > 0 && d.lost < d.polls)
            raise(Verdict::Warn, "Replies from " + at +
                                     " were lost: check the wiring, the bus termination and for a second "
                                     "device at the address.");
        if (d.replyDelayMs && d.replyDelayMs->median > kLateReplyWarnMs)
            raise(Verdict::Warn,
                  "The device at " + at + " takes " + Ms(d.replyDelayMs->median) +
                      " ms (median) to start a reply: give its transactions a longer first-byte "
                      "timeout.");
    }
    r.detail = std::to_string(kTimingPolls) + " simple polls each; " + Join(lines, "; ");
    return r;
}

CheckResult CheckClash(Probe& probe, std::vector<DeviceReport>& devices) {
    if (devices.empty()) return {"clash", Verdict::Skipped, "no device answered", {}};
    std::vector<std::string> clashes;
    std::string firstAddress;
    bool firstCrc16 = false;
    for (DeviceReport& d : devices) {
        if (probe.lineGone) break;
        probe.link.checksum = d.checksum;
        // Two devices answer a simple poll with the same bytes, which survive being merged on the
        // line; their serial numbers differ, so merged replies to that fail their checksum.
        const Exchange serial =
            probe.exchange(MakeRequest(d.address, Header::RequestSerialNumber), ExchangeWaits{});
        const bool whole = serial.replyWhole();
        int broken = d.badChecksums;
        if (serial.echoClean() && whole && !serial.replyFramed(d.checksum)) ++broken;
        if (broken == 0) continue;
        ExchangeWaits window;
        window.windowMs = kCollectWindowMs;
        const Exchange poll = probe.exchange(MakeRequest(d.address, Header::AddressClash), window);
        std::string text = "address " + std::to_string(d.address) + ": " + std::to_string(broken) +
                           " replies failed their checksum behind a clean echo, " +
                           std::to_string(poll.reply.size()) + " answers to an address clash poll";
        clashes.push_back(text);
        if (firstAddress.empty()) {
            firstAddress = std::to_string(d.address);
            firstCrc16 = d.checksum == ChecksumForm::Crc16;
        }
    }
    if (clashes.empty())
        return {"clash",
                Verdict::Ok,
                "one device at each of " + std::to_string(devices.size()) +
                    " addresses: every reply held its checksum",
                {}};
    return {
        "clash", Verdict::Fail, Join(clashes, "; "),
        "Two devices share address " + firstAddress +
            ": give each a free address (address random and address change, headers 250 and 251: cctalk " +
            (firstCrc16 ? "--crc16 " : "") + "address resolve)."};
}

CheckResult CheckEncryption(Probe& probe, const std::vector<std::uint8_t>& addresses,
                            const std::vector<DeviceReport>& devices) {
    std::vector<std::string> found, at;
    std::set<std::uint8_t> asked;
    for (const std::uint8_t address : addresses) {
        if (probe.lineGone) break;
        const auto device = std::find_if(devices.begin(), devices.end(),
                                         [address](const DeviceReport& d) { return d.address == address; });
        // A device that answers in clear with every CRC holding is no encrypted one.
        if ((device != devices.end() && device->badChecksums == 0) || !asked.insert(address).second) continue;
        probe.link.checksum = ChecksumForm::Crc16;
        ExchangeWaits waits;
        waits.firstByteMs = kSearchFirstByteMs;
        cctalk::EncryptedStreak streak;
        int repeats = 0;
        for (int i = 0; i < cctalk::kEncryptedRepeats && !probe.lineGone; ++i) {
            const Exchange ex = probe.exchange(MakeRequest(address, Header::SimplePoll), waits);
            const std::vector<std::uint8_t> reply = ex.replyBytes();
            if (!ex.echoClean() || reply.empty()) break;
            repeats = streak.record(address, reply.data(), reply.size());
            if (repeats == 0) break;
        }
        std::string how;
        if (repeats >= cctalk::kEncryptedRepeats) {
            how = std::to_string(repeats) +
                  " replies in the CRC-16 form fit and fail their CRC behind a clean echo";
        } else {
            const Exchange ex = probe.exchange(MakeRequest(address, Header::RequestEncryptionSupport,
                                                           cctalk::kEncryptionSupportRequest.data(),
                                                           cctalk::kEncryptionSupportRequest.size()),
                                               waits);
            const std::vector<std::uint8_t> reply = ex.replyBytes();
            if (ex.echoClean() && ex.replyFramed(ChecksumForm::Crc16) && reply.size() > 5 &&
                cctalk::Is(reply[3], Header::Ack))
                if (const auto support = cctalk::DecodeEncryptionSupport(reply.data() + 4, reply.size() - 5);
                    support && support->protocolLevel != 0)
                    how = "it answers 111 in clear: " + support->words();
        }
        if (how.empty()) continue;
        found.push_back("address " + std::to_string(address) + ": encrypted (protocol level): " + how);
        at.push_back(std::to_string(address));
    }
    if (found.empty())
        return {"encryption", Verdict::Ok, "no device with packet encryption at the addresses searched", {}};
    return {
        "encryption", Verdict::Warn, Join(found, "; "),
        "Talk to address " + Join(at, " and ") +
            " with its six-digit encryption code (printed on the device): cctalk --crc16 --bnv CODE info " +
            at.front() + "."};
}

}  // namespace doctor
