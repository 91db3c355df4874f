// The rules on frames and timing: what any device on the bus must do, whatever its kind.
#include <algorithm>
#include <cctype>

#include "cctalk/TextEscape.h"
#include "conform/Checks.h"
#include "doctor/Checks.h"

namespace conform {

namespace {

using cctalk::ChecksumForm;

// No header between 7 and 19 is assigned, nor application specific (those are 20 to 99).
constexpr std::uint8_t kUnassignedHeader = 10;
constexpr int kTimedReplies = 20;
// A largest gap up to 2 ms passes, up to 10 ms warns, and anything longer fails.
constexpr double kGapPassMs = 2, kGapFailMs = 10;
// A slower reply start only warns; no upper limit turns it into a failure.
constexpr double kPollPassMs = 10;

std::string FormText(ChecksumForm form) {
    return form == ChecksumForm::Crc16 ? "CRC-16" : "8-bit";
}

// A frame that should get no reply: silent is a pass, anything else fails with what came.
Outcome ExpectSilence(Session& s, const std::vector<std::uint8_t>& bytes, const std::string& what) {
    const doctor::Exchange ex = s.raw(bytes, kSilenceMs);
    // With a broken echo the frame may not have reached the device as meant, so its silence would
    // prove nothing.
    if (!ex.echoComplete()) return Skipped("the echo of " + what + " did not come back whole");
    if (ex.reply.empty()) return Pass("no reply within " + doctor::Ms(kSilenceMs) + " ms to " + what);
    const std::vector<std::uint8_t> reply = ex.replyBytes();
    // The header is the fourth byte of a frame in both checksum forms. replyWhole is tested first,
    // so a shorter reply is not read past its end.
    const bool nak = ex.replyWhole() && reply[3] == cctalk::kHeaderNak;
    return Fail(std::string(nak ? "a NAK" : std::to_string(reply.size()) + " bytes") + " came back to " +
                what + " (" + BytesText(reply) + ")");
}

}  // namespace

Outcome CheckAck(Session& s) {
    const Reply r = s.request(254);
    // A simple poll's ACK carries no data, so an ACK with data fails too.
    if (r.ack() && r.data.empty()) return Pass("ACK from " + std::to_string(s.address()) + " to 1");
    return Fail("254 got " + r.text());
}

Outcome CheckSilentBadChecksum(Session& s) {
    std::vector<std::uint8_t> bytes = s.frame(s.address(), 254);
    // The last byte belongs to the checksum in both forms. As an unsigned byte it goes from 255 to
    // 0, which is still wrong by one.
    ++bytes.back();
    return ExpectSilence(s, bytes, "a simple poll with its checksum off by one");
}

Outcome CheckSilentOtherAddress(Session& s) {
    // 255 is used unless the device under test sits there itself; then 254 is.
    const std::uint8_t other = s.address() == 255 ? 254 : 255;
    const std::vector<std::uint8_t> bytes = s.frame(other, 254);
    // The reply is looked at here instead of in ExpectSilence because its third byte can name the
    // sender. That holds only for the 8-bit form; in a CRC-16 frame that byte is part of the
    // checksum, so such a reply counts as a failure.
    const doctor::Exchange ex = s.raw(bytes, kSilenceMs);
    // Another device that really sits at that address may answer: its reply names it.
    if (s.form() == ChecksumForm::Sum8 && ex.replyWhole() && ex.reply[2].value == other)
        return Skipped("a device at address " + std::to_string(other) + " answered its own poll");
    if (ex.reply.empty()) return Pass("no reply to a simple poll to address " + std::to_string(other));
    return Fail(std::to_string(ex.reply.size()) + " bytes came back to a simple poll to address " +
                std::to_string(other) + " (" + BytesText(ex.replyBytes()) + ")");
}

Outcome CheckSilentUnknownHeader(Session& s) {
    return ExpectSilence(s, s.frame(s.address(), kUnassignedHeader),
                         "header " + std::to_string(kUnassignedHeader) + ", which no table assigns");
}

Outcome CheckResync(Session& s) {
    // A simple poll is five bytes: destination, length 0, source, header, checksum. The first
    // three lack the header and the checksum, so the device is left waiting for more.
    const std::vector<std::uint8_t> whole = s.frame(s.address(), 254);
    const std::vector<std::uint8_t> half(whole.begin(), whole.begin() + 3);
    // The wait for a reply to the half frame is the 60 ms gap itself.
    const doctor::Exchange first = s.raw(half, 60);
    if (!first.echoComplete()) return Skipped("the echo of the half frame did not come back whole");
    if (!first.reply.empty())
        return Fail(std::to_string(first.reply.size()) + " bytes came back to half a frame");
    // A device that still holds the three bytes would take the first two of this poll as the
    // missing header and checksum. For address 2 that makes 2, 0, 1, 2, 0, whose sum is 5 and not
    // 0, so the real poll would be lost.
    const Reply r = s.request(254);
    if (r.ack()) return Pass("the simple poll after half a frame and 60 ms got an ACK");
    return Fail("the simple poll after half a frame and 60 ms got " + r.text() +
                ": the half frame was still held");
}

Outcome CheckChecksumForm(Session& s) {
    std::vector<std::string> answered, wrong;
    for (ChecksumForm form : {ChecksumForm::Sum8, ChecksumForm::Crc16}) {
        const ChecksumForm other = form == ChecksumForm::Crc16 ? ChecksumForm::Sum8 : ChecksumForm::Crc16;
        // The form is given outright instead of taken from the session, so both are tried
        // whichever one the session uses.
        const Reply r = s.requestTo(s.address(), 254, {}, form, 200);
        // Silence in one form goes on neither list: a device that knows only the 8-bit form
        // passes. A reply that is sound only in the form not asked for is an error, even when the
        // other poll went well.
        if (r.framed())
            answered.push_back(FormText(form));
        else if (r.exchange.replyFramed(other) && !r.exchange.replyFramed(form))
            wrong.push_back(FormText(form) + " poll answered in " + FormText(other));
    }
    if (!wrong.empty()) return Fail(wrong.front());
    if (answered.empty()) return Fail("a simple poll got no sound reply in either form");
    return Pass(answered.size() == 2 ? "answers both forms in kind"
                                     : "answers the " + answered.front() + " form in kind, not the other");
}

Outcome CheckByteGap(Session& s) {
    const double byteMs = doctor::ByteMs(s.baud());
    double largest = 0;
    int replies = 0, intervals = 0, bunched = 0;
    // A lost line ends the loop early and the verdict rests on the replies so far; it fails for
    // want of data only when there were none.
    for (int i = 0; i < kTimedReplies && !s.lineGone(); ++i) {
        // The category is one of the longer replies every device gives, so gaps have room to show.
        const Reply r = s.request(245);
        if (!r.framed()) continue;
        ++replies;
        const auto& bytes = r.exchange.reply;
        for (std::size_t k = 1; k < bytes.size(); ++k) {
            const double apart = bytes[k].atMs - bytes[k - 1].atMs;
            // The time between two arrivals includes the later byte's own time on the wire, which
            // is taken off. At 1 ms a byte, arrivals 3.5 ms apart mean a gap of 2.5 ms, which
            // warns.
            largest = std::max(largest, apart - byteMs);
            ++intervals;
            // Bytes cannot follow each other on the wire in less than one byte time, so a pair
            // closer than half of it was handed over together by the port. When more than half of
            // the intervals are like that, the detail says so.
            if (apart < byteMs / 2) ++bunched;
        }
    }
    if (replies == 0)
        return Fail("none of " + std::to_string(kTimedReplies) + " requests for 245 got a reply");
    // A port that hands bytes over in bursts hides the gaps inside each burst.
    const std::string fineness =
        bunched * 2 > intervals
            ? "; the port handed bytes over in bursts, so gaps shorter than its latency are hidden"
            : "; bytes were timed one by one, to about " + doctor::Ms(std::max(byteMs, 1.0)) + " ms";
    const std::string detail = "largest gap " + doctor::Ms(std::max(largest, 0.0)) + " ms over " +
                               std::to_string(replies) + " replies" + fineness;
    if (largest <= kGapPassMs) return Pass(detail);
    if (largest <= kGapFailMs) return Warn(detail + " (should be under 2 ms)");
    return Fail(detail + " (more than 10 ms)");
}

Outcome CheckSimplePollTiming(Session& s) {
    std::vector<double> starts;
    int lost = 0;
    for (int i = 0; i < kTimedReplies && !s.lineGone(); ++i) {
        const Reply r = s.request(254);
        // An unsound reply counts as lost and gives no time; the empty test also guards the
        // front() below.
        if (!r.framed() || r.exchange.reply.empty()) {
            ++lost;
            continue;
        }
        // The first byte is stamped on arrival, so its own time is taken off to get the moment the
        // reply began. Jitter can make this slightly negative, which the max calls below lift to
        // 0.
        starts.push_back(r.exchange.reply.front().atMs - r.exchange.echoEndMs() - doctor::ByteMs(s.baud()));
    }
    if (starts.empty()) return Fail("none of " + std::to_string(kTimedReplies) + " simple polls got a reply");
    std::sort(starts.begin(), starts.end());
    const double largest = std::max(starts.back(), 0.0);
    std::string detail = "reply start " + doctor::Ms(std::max(starts.front(), 0.0)) + " to " +
                         doctor::Ms(largest) + " ms over " + std::to_string(starts.size()) + " polls";
    // One lost poll fails the rule however quick the others were. Polls not sent because the line
    // was gone are not counted as lost.
    if (lost) return Fail(detail + "; " + std::to_string(lost) + " got no sound reply");
    if (largest <= kPollPassMs) return Pass(detail);
    return Warn(detail + " (should be within 10 ms)");
}

Outcome CheckCategoryKnown(Session& s) {
    const Reply& r = s.ask(245);
    if (!r.ack()) return Fail("245 got " + r.text());
    const std::string text(r.data.begin(), r.data.end());
    const auto& names = StandardCategories();
    // The exact spelling is tried first; only when it is missing does the search that ignores case
    // run, and that one just makes the failure message more helpful.
    if (std::find(names.begin(), names.end(), text) != names.end())
        return Pass("'" + cctalk::Printable(text) + "'");
    auto same = [&](const std::string& name) {
        // The sizes are compared first because this form of std::equal reads as many characters
        // from text as name has, and would run past the end of a shorter one.
        return name.size() == text.size() &&
               std::equal(name.begin(), name.end(), text.begin(), [](char a, char b) {
                   // tolower is undefined for negative values other than EOF, and a device may
                   // send bytes above 127, which a signed char holds as negative.
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
               });
    };
    const auto near = std::find_if(names.begin(), names.end(), same);
    if (near != names.end())
        return Fail("'" + cctalk::Printable(text) + "' is not spelt as the standard's '" + *near + "'");
    return Fail("'" + cctalk::Printable(text) + "' is not a standard category");
}

}  // namespace conform
