// The rules on a device's behaviour: inhibits, the multi-drop polls, the event counter and reset.
#include <cmath>
#include <string>

#include "conform/Checks.h"

namespace conform {

namespace {

constexpr int kCounterSteps = 3;
// The host times an address poll answer only to a few milliseconds (a byte's time, the port's
// latency); the ±1.5 ms the standard asks of devices cannot be told apart here.
constexpr double kAddressPollToleranceMs = 10;

// The counter runs 1 to 255 and then back to 1: 0 gives 1, 254 gives 255, 255 gives 1. 0 is never
// a next value; CheckCounterAfterReset expects it only after a reset.
std::uint8_t NextCounter(std::uint8_t counter) {
    return counter == 255 ? 1 : static_cast<std::uint8_t>(counter + 1);
}

std::string NoEvents(const Session& s) {
    (void)s;
    return "needs --control SOCKET (the virtual bus) or --interactive to make events happen";
}

// One bare address byte in answer to 253 or 252, within 1200 ms.
Outcome ExpectAddressByte(Session& s, std::uint8_t header, std::optional<double> expectedMs) {
    // The answer is a lone byte and not a frame, so it is taken from a raw exchange instead of
    // s.request.
    const doctor::Exchange ex = s.raw(s.frame(s.address(), header), 0, kMdcesWindowMs);
    if (!ex.echoComplete()) return Skipped("the echo did not come back whole");
    if (ex.reply.empty()) return Fail("no answer within " + doctor::Ms(kMdcesWindowMs) + " ms");
    if (ex.reply.size() > 1)
        return Fail(std::to_string(ex.reply.size()) + " bytes came back (" + BytesText(ex.replyBytes()) +
                    "): more than one answer");
    const doctor::TimedByte& b = ex.reply.front();
    // A byte is stamped when it has fully arrived, so one byte time is taken off to get its start.
    // For address 40 at about 1 ms a byte, an echo ending at 3 ms and a byte at 165 ms give 161
    // ms, near the 160 expected. Jitter can push a quick answer below zero, hence the max.
    const double after = std::max(0.0, b.atMs - ex.echoEndMs() - doctor::ByteMs(s.baud()));
    const std::string detail = "byte " + std::to_string(b.value) + " after " + doctor::Ms(after) + " ms";
    if (b.value != s.address()) return Fail(detail + ", not the address " + std::to_string(s.address()));
    if (after > 1200) return Fail(detail + ", later than 1200 ms");
    // A wrong value or a late byte has already failed above; being off the expected time only
    // warns. Without an expected time this test is left out.
    if (expectedMs && std::fabs(after - *expectedMs) > kAddressPollToleranceMs)
        return Warn(detail + ", not about " + doctor::Ms(*expectedMs) + " ms (4 x address)");
    return Pass(detail);
}

}  // namespace

// The five requests read the mask, write a pattern, read it, write the old mask back and read
// again. No result after the first read is judged until the end, so a failed step cannot return
// early and leave the pattern in the device.
Outcome CheckInhibitRoundTrip(Session& s) {
    const Reply before = s.request(230);
    if (!before.ack() || before.data.size() != 2) return Fail("230 got " + before.text());
    const std::vector<std::uint8_t> own = before.data;
    // A pattern unlike the device's own, so the read-back shows the write took.
    std::vector<std::uint8_t> pattern{0xA5, 0x5A};
    if (pattern == own) pattern = {0x5A, 0xA5};
    const Reply write = s.request(231, pattern);
    SavedSetting* saved = s.saved(231);
    // Marked even when the write got no ACK, since the device may have taken the pattern and only
    // its reply been lost. The pointer can be null.
    if (saved) saved->changed = true;
    const Reply read = s.request(230);
    const Reply restore = s.request(231, own);
    const Reply after = s.request(230);
    // The mark is cleared only when the last read shows the device's own mask; an ACK to the write
    // alone is not proof enough.
    if (restore.ack() && after.ack() && after.data == own && saved) saved->changed = false;
    if (!write.ack()) return Fail("231 with " + BytesText(pattern) + " got " + write.text());
    if (!read.ack() || read.data != pattern)
        return Fail("231 wrote " + BytesText(pattern) + ", 230 read back " +
                    (read.ack() ? BytesText(read.data) : read.text()));
    if (!restore.ack() || !after.ack() || after.data != own)
        return Fail("the device's own mask " + BytesText(own) + " did not come back: 230 reads " +
                    (after.ack() ? BytesText(after.data) : after.text()));
    return Pass("wrote " + BytesText(pattern) + ", read it back, then wrote back the device's own " +
                BytesText(own));
}

Outcome CheckAddressPoll(Session& s) {
    // The expected delay is 4 ms for each address step, so address 2 is due at 8 ms and address
    // 255 at 1020 ms, still inside the 1200 ms limit.
    return ExpectAddressByte(s, 253, 4.0 * s.address());
}

Outcome CheckAddressClash(Session& s) {
    // No delay is expected for 252, so only the number of bytes, the value and the 1200 ms limit
    // count.
    return ExpectAddressByte(s, 252, std::nullopt);
}

Outcome CheckCounterStep(Session& s) {
    if (!s.makeEvent) return Skipped(NoEvents(s));
    std::string why;
    auto counter = s.readEventCounter(why);
    if (!counter) return Fail(why);
    std::string steps = std::to_string(*counter);
    for (int i = 0; i < kCounterSteps; ++i) {
        // An event that could not be made says nothing about the device, so it skips the rule
        // instead of failing it.
        if (const std::string error = s.makeEvent(); !error.empty()) return Skipped("no event: " + error);
        const auto next = s.readEventCounter(why);
        if (!next) return Fail(why);
        steps += " -> " + std::to_string(*next);
        // Compared with the previous reading, so a start at 254 passes as 254 -> 255 -> 1 -> 2,
        // while a counter that stands still or jumps fails at once.
        if (*next != NextCounter(*counter)) return Fail("one event moved the counter " + steps);
        counter = next;
    }
    return Pass(std::to_string(kCounterSteps) + " events: " + steps);
}

Outcome CheckCounterWrap(Session& s) {
    if (!s.makeEvent) return Skipped(NoEvents(s));
    if (s.interactive) return Skipped("needs --control SOCKET: it takes up to 255 events");
    std::string why;
    auto counter = s.readEventCounter(why);
    if (!counter) return Fail(why);
    // The buffer keeps five events; the counter is read after at most four, so none is lost unseen.
    while (*counter != 255) {
        // The batch never passes 255, so the plain sum below needs no wrap: from 0 it takes 63
        // batches of four and one of three. A counter already at 255 skips the loop and goes
        // straight to the last event.
        const int batch = std::min(4, 255 - *counter);
        for (int i = 0; i < batch; ++i)
            if (const std::string error = s.makeEvent(); !error.empty()) return Skipped("no event: " + error);
        const auto next = s.readEventCounter(why);
        if (!next) return Fail(why);
        if (*next != *counter + batch)
            return Fail(std::to_string(batch) + " events moved the counter from " + std::to_string(*counter) +
                        " to " + std::to_string(*next));
        counter = next;
    }
    if (const std::string error = s.makeEvent(); !error.empty()) return Skipped("no event: " + error);
    const auto last = s.readEventCounter(why);
    if (!last) return Fail(why);
    if (*last != 1) return Fail("the event after 255 left the counter at " + std::to_string(*last));
    return Pass("255 -> 1");
}

Outcome CheckCounterAfterReset(Session& s) {
    const Session::ResetResult& reset = s.resetOnce();
    // backAfterMs is empty when the device stayed silent, so it has to be tested before it is read
    // below.
    if (!reset.backAfterMs) return Fail("no answer to a simple poll within 5 s of the reset");
    std::string why;
    const auto counter = s.readEventCounter(why);
    if (!counter) return Fail(why);
    const std::string back = "answered again " + doctor::Ms(*reset.backAfterMs) + " ms after the reset";
    if (*counter != 0) return Fail("counter " + std::to_string(*counter) + " after the reset; " + back);
    return Pass("counter 0; " + back);
}

Outcome CheckResetAck(Session& s) {
    const Reply& r = s.resetOnce().reply;
    // An ACK that carries data fails here, while CheckResetAnswered accepts it.
    if (r.ack() && r.data.empty()) return Pass("ACK");
    return Fail("1 got " + r.text());
}

Outcome CheckResetAnswered(Session& s) {
    const Reply& r = s.resetOnce().reply;
    if (r.ack()) return Pass(r.text());
    return Fail("1 got " + r.text());
}

}  // namespace conform
