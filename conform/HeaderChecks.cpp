// The rules on the headers of a kind's minimum set and on its optional groups.
#include <string>

#include "conform/Checks.h"

namespace conform {

namespace {

// What a header is sent with, or why it cannot be sent: a setting is written back as it was read.
bool RequestData(Session& s, const HeaderSpec& h, std::vector<std::uint8_t>& data, std::string& why) {
    // The fixed bytes of the spec are the default; a dataFrom of 0 means there is nothing to read
    // first, so they go out as they are.
    data = h.data;
    if (!h.dataFrom) return true;
    // ask remembers its answers, so a source header already asked with the same data is not sent
    // again. For 231 the spec names 230, so the mask bytes 230 gave go back unchanged.
    const Reply& from = s.ask(h.dataFrom, h.dataFromRequest);
    if (!from.ack() || from.data.empty()) {
        why = "needs the answer to " + std::to_string(h.dataFrom) + ", which got " + from.text();
        return false;
    }
    data = from.data;
    // 157 must answer 7 bytes by its own spec, but 156 is sent only the first two of them. A
    // shorter answer is not padded: min(1, 2) keeps 1 byte.
    if (h.header == 156) data.resize(std::min<std::size_t>(data.size(), 2));
    return true;
}

// The reply to a header of the minimum set; nullptr (with why) when it could not be asked.
const Reply* Asked(Session& s, const HeaderSpec& h, std::string& why) {
    std::vector<std::uint8_t> data;
    if (!RequestData(s, h, data, why)) return nullptr;
    // The pointer leads into the session's store of answers, so it must not be kept across a
    // reset, which empties that store.
    return &s.ask(h.header, data);
}

}  // namespace

Outcome CheckMinimum(Session& s, const HeaderSpec& h) {
    std::string why;
    const Reply* r = Asked(s, h, why);
    if (!r) return Skipped(why);
    if (r->ack() || (h.nakAnswers && r->framed())) return Pass(r->text());
    return Fail(std::to_string(h.header) + " got " + r->text());
}

// Judges the same remembered reply as CheckMinimum. Anything but an ACK is skipped here, so one
// refusal is not failed twice. With limits 1 and 2, a reply of 3 bytes fails as "3 data bytes, the
// standard's layout has 1 to 2".
Outcome CheckLength(Session& s, const HeaderSpec& h) {
    std::string why;
    const Reply* r = Asked(s, h, why);
    if (!r) return Skipped(why);
    if (!r->ack()) return Skipped("no ACK to judge (" + r->text() + ")");
    const int n = static_cast<int>(r->data.size());
    const std::string got = std::to_string(n) + (n == 1 ? " data byte" : " data bytes");
    if (n >= h.minLength && n <= h.maxLength) return Pass(got);
    const std::string wanted = h.minLength == h.maxLength
                                   ? std::to_string(h.minLength)
                                   : std::to_string(h.minLength) + " to " + std::to_string(h.maxLength);
    return Fail(got + ", the standard's layout has " + wanted);
}

// Stops at the first bad byte and counts positions from 1. NUL has its own message because it
// points to padding. An ACK without data passes with 0 characters.
Outcome CheckAscii(Session& s, const HeaderSpec& h) {
    std::string why;
    const Reply* r = Asked(s, h, why);
    if (!r) return Skipped(why);
    if (!r->ack()) return Skipped("no ACK to judge (" + r->text() + ")");
    for (std::size_t i = 0; i < r->data.size(); ++i) {
        const std::uint8_t b = r->data[i];
        if (b == 0)
            return Fail("a NUL at byte " + std::to_string(i + 1) + " of " + std::to_string(r->data.size()));
        if (b < 32 || b > 126)
            return Fail("byte " + std::to_string(i + 1) + " is " + std::to_string(b) +
                        ", not printable ASCII");
    }
    return Pass(std::to_string(r->data.size()) + " printable characters");
}

// Probes with request, not ask, to set its own wait. If 226 ACKs, 225 stays silent and 194 NAKs,
// the lists read "226" and "225, 194 (a NAK)", and the group fails as half supported.
Outcome CheckGroup(Session& s, const std::vector<GroupProbe>& probes) {
    std::string answered, silent;
    for (const GroupProbe& p : probes) {
        const Reply r = s.request(p.header, p.data, kSilenceMs);
        std::string& list = r.ack() ? answered : silent;
        list += (list.empty() ? "" : ", ") + std::to_string(p.header);
        if (!r.ack() && r.kind != Reply::Kind::None) silent += " (" + r.text() + ")";
    }
    if (answered.empty()) return Unsupported("no answer to " + silent);
    if (silent.empty()) return Pass(answered + " answered");
    return Fail(answered + " answered, but not " + silent);
}

Outcome CheckStorageGroup(Session& s) {
    const Reply& offer = s.ask(216);
    // The size test comes first because data[2] may only be read from a full answer. That byte is
    // also the block size 215 is held to below.
    const bool offersReads = offer.ack() && offer.data.size() == 5 && offer.data[2] != 0;
    const Reply block = s.request(215, {0}, kSilenceMs);
    if (block.ack()) {
        if (offersReads && static_cast<int>(block.data.size()) != offer.data[2])
            return Fail("215 read " + std::to_string(block.data.size()) + " bytes of block 0; 216 offers " +
                        std::to_string(offer.data[2]) + " a block");
        return Pass("215 read block 0: " + std::to_string(block.data.size()) + " bytes");
    }
    if (offersReads) return Fail("216 offers read blocks, but 215 got " + block.text());
    return Unsupported(offer.ack() ? "216 offers no read service and 215 got " + block.text()
                                   : "neither 216 nor 215 answered");
}

}  // namespace conform
