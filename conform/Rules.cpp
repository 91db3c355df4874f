/*
 * Builds the table of rules that can be run against a device and finds a rule by its id. The table
 * has three stretches: fixed rules on framing, timing and category, then rules generated from the
 * list of minimum headers, then optional groups, events and resets. Building it sends nothing;
 * each rule only holds a check that is called later with a Session. The position in the table is
 * the order of running, so a rule that disturbs the device belongs late.
 */
#include "conform/Rules.h"

#include "cctalk/HeaderNames.h"
#include "conform/Checks.h"

namespace conform {

namespace {

// The minimum acceptable implementations (part 3, Appendix 13) merged into one list: each header
// with the kinds whose set holds it, what it is sent with and the reply layout part 2 gives it.
// Header 1 is left to the reset rules at the end, so the device is reset once, last.
// Settings are written back as they were read; 164 disables the hopper, as a reset leaves it, before
// 167 asks for no coins at all.
const std::vector<HeaderSpec>& MinimumHeaders() {
    // An entry gives the header, the kinds, the least and most data bytes, whether the reply is
    // ASCII, the data to send, the header to read that data from, the data for that read, and
    // whether a NAK counts. Lengths of -1 mean no length rule. So the entry for 156 says: ask 157
    // with data 1, send 156 with what came back, and expect 3 bytes.
    static const std::vector<HeaderSpec> headers{
        {254, kPaymentKinds, 0, 0},
        {247, kBill, -1, -1},
        {246, kPaymentKinds, -1, -1, true},
        {245, kPaymentKinds, -1, -1, true},
        {244, kPaymentKinds, -1, -1, true},
        {242, kPaymentKinds, 3, 3},
        {241, kPaymentKinds, -1, -1, true},
        {232, kCoin | kBill, 1, 2},
        {230, kCoin | kBill, 2, 2},
        {231, kCoin | kBill, 0, 0, false, {}, 230},
        {229, kCoin, 11, 11},
        {227, kCoin | kBill, 1, 1},
        {228, kCoin | kBill, 0, 0, false, {}, 227},
        {217, kPayout, 1, 1},
        {216, kPaymentKinds, 5, 5},
        {213, kBill, 1, 1},
        {197, kCoin | kBill, 4, 4},
        {192, kPaymentKinds, -1, -1, true},
        {184, kCoin, 6, 6, true, {1}},
        {172, kPayout, 1, 1},
        {171, kPayout, -1, -1, true},
        {168, kPayout, 3, 3},
        {164, kPayout, 0, 0, false, {0}},
        {167, kPayout, 0, 1, false, {0}, 0, {}, true},
        {166, kPayout, 4, 4},
        {163, kPayout, 1, 3},
        {159, kBill, 11, 11},
        {157, kBill, 7, 7, true, {1}},
        {156, kBill, 3, 3, false, {}, 157, {1}},
        {154, kBill, 0, 1, false, {255}},
        {152, kBill, 1, 1},
        {153, kBill, 0, 0, false, {}, 152},
        {145, kBill, -1, -1, true},
        {141, kBill, 1, 1},
        {4, kPaymentKinds, 3, 3},
    };
    return headers;
}

// Where part 2 describes each header.
std::string Part2(std::uint8_t header) {
    // A header added to MinimumHeaders needs a row here as well, or its rules cite just "part 2".
    // With one, 229 gives "part 2, 3.27". Header 1 is listed for reset.ack, although it is not in
    // the minimum list.
    static const std::pair<int, const char*> kSections[] = {
        {254, "3.2"},  {247, "3.9"},   {246, "3.10"},  {245, "3.11"},  {244, "3.12"}, {242, "3.14"},
        {241, "3.15"}, {232, "3.24"},  {231, "3.25"},  {230, "3.26"},  {229, "3.27"}, {228, "3.28"},
        {227, "3.29"}, {217, "3.39"},  {216, "3.40"},  {213, "3.43"},  {197, "3.57"}, {192, "3.62"},
        {184, "3.69"}, {172, "3.81"},  {171, "3.82"},  {168, "3.85"},  {167, "3.86"}, {166, "3.87"},
        {164, "3.89"}, {163, "3.90"},  {159, "3.93"},  {157, "3.95"},  {156, "3.96"}, {154, "3.98"},
        {153, "3.99"}, {152, "3.100"}, {145, "3.107"}, {141, "3.111"}, {4, "3.149"},  {1, "3.152"},
    };
    for (const auto& [h, section] : kSections)
        if (h == header) return "part 2, " + std::string(section);
    return "part 2";
}

// Limits 0 and 0 give "an ACK without data", 11 and 11 give "11 data bytes", 0 and 1 give "0 to 1
// data byte". Must not be called with -1; BuildRules tests for that first.
std::string LengthText(const HeaderSpec& h) {
    auto bytes = [](int n) { return std::to_string(n) + (n == 1 ? " data byte" : " data bytes"); };
    if (h.minLength == h.maxLength) return h.minLength == 0 ? "an ACK without data" : bytes(h.minLength);
    return std::to_string(h.minLength) + " to " + bytes(h.maxLength);
}

std::vector<Rule> BuildRules() {
    // The fields follow the order of Rule. Where the last one is left out, waits stays false and
    // the rule's time counts against the suite's speed.
    std::vector<Rule> rules{
        {"frame.ack", "254 (simple poll) gets an ACK: header 0, no data, from the device's address to 1",
         "part 1, 8", kEveryKind, CheckAck},
        {"frame.silent-bad-checksum", "a frame with a wrong checksum gets no reply", "part 1, 12", kEveryKind,
         CheckSilentBadChecksum, true},
        {"frame.silent-other-address", "a frame to another address gets no reply", "part 1, 10", kEveryKind,
         CheckSilentOtherAddress, true},
        {"frame.silent-unknown-header", "an unrecognised header gets no reply, never a NAK", "part 1, 13",
         kEveryKind, CheckSilentUnknownHeader, true},
        {"frame.resync", "half a frame, 60 ms of silence, then a whole simple poll: the poll is answered",
         "part 1, 11.1", kEveryKind, CheckResync, true},
        {"frame.checksum-form", "replies come in the checksum form the request used (8-bit or CRC-16)",
         "part 1, 7.1 and 7.2", kEveryKind, CheckChecksumForm, true},
        {"timing.byte-gap",
         "the bytes of a reply follow each other within 2 ms (should), never more than 10 ms apart",
         "part 1, 11.1", kEveryKind, CheckByteGap},
        {"timing.simple-poll", "a simple poll is answered within 10 ms", "part 1, 11.2", kEveryKind,
         CheckSimplePollTiming},
        {"category.known", "245 answers one of the standard category strings, spelt exactly",
         "part 3, Table 1", kEveryKind, CheckCategoryKnown},
    };
    // Each header yields one to three rules: 246 gives minimum.246 and ascii.246, 254 gives
    // minimum.254 and length.254, and 247 gives minimum.247 alone. Their checks share one
    // remembered reply, so a dispense such as 167 is not sent again to judge its length. Each
    // check holds its own copy of the spec.
    for (const HeaderSpec& h : MinimumHeaders()) {
        const std::string number = std::to_string(h.header);
        const std::string name(cctalk::HeaderName(h.header));
        rules.push_back({"minimum." + number,
                         number + " (" + name + ") is answered" +
                             (h.nakAnswers ? " (a NAK counts: a dispense may be refused)" : ", not NAKed"),
                         "part 3, Appendix 13", h.kinds, [h](Session& s) { return CheckMinimum(s, h); }});
        // A least length of 0 still makes a rule, since it demands a reply within the limits; only
        // a negative one means that no layout is checked.
        if (h.minLength >= 0)
            rules.push_back({"length." + number, number + " answers " + LengthText(h), Part2(h.header),
                             h.kinds, [h](Session& s) { return CheckLength(s, h); }});
        if (h.ascii)
            rules.push_back({"ascii." + number, number + " answers printable ASCII, no NUL padding",
                             "part 1, 9 and " + Part2(h.header), h.kinds,
                             [h](Session& s) { return CheckAscii(s, h); }});
    }
    // The probes are captured by value because the check runs long after this call has returned
    // and its parameter is gone.
    auto group = [](std::vector<GroupProbe> probes) {
        return [probes](Session& s) { return CheckGroup(s, probes); };
    };
    // A group with several probes fails when only some are answered. With a single probe, as in
    // group.security and group.encryption, just one of the two lists in CheckGroup can be filled,
    // so the verdict is pass or unsupported, never fail. The rules on header 1 close the list: a
    // reset through the session drops the remembered answers and marks the saved settings as
    // changed, so rules placed after it would start from a different state.
    const std::vector<Rule> tail{
        {"group.sorter", "sorter support: 221, 209 and 188 all answered, or none",
         "part 3, Appendix 13 (7.8.1)", kCoin, group({{221}, {209, {1}}, {188}}), true},
        {"group.auditing", "auditing: 226, 225, 194 and 193 all answered, or none",
         "part 3, Appendix 13 (7.8.4, 7.8.13)", kCoin | kBill, group({{226}, {225}, {194}, {193}}), true},
        {"group.dates", "date support: 196, 195 and 170 all answered, or none",
         "part 3, Appendix 13 (7.8.3, 7.8.8, 7.8.12)", kPaymentKinds, group({{196}, {195}, {170}}), true},
        {"group.security", "additional security: 197 answered (218 and 219 are not sent: they take a PIN)",
         "part 3, Appendix 13 (7.8.7)", kPayout, group({{197}}), true},
        {"group.storage", "data storage: 215 reads block 0 when 216 offers read blocks",
         "part 2, 3.40 and 3.41", kPaymentKinds, CheckStorageGroup, true},
        {"group.encryption",
         "encrypted communication: 111 answered (the headers that switch keys or codes are not sent)",
         "part 3, Appendix 13 (7.8.2, 7.8.6, 7.8.11)", kPaymentKinds, group({{111}}), true},
        {"inhibit.round-trip",
         "231 writes a pattern that 230 reads back; the device's own mask is written back after",
         "part 2, 3.25 and 3.26", kCoin | kBill, CheckInhibitRoundTrip},
        {"mdces.address-poll",
         "253 to the device's address: one byte, its address, after about 4 x address ms", "part 1, 20.2.1",
         kEveryKind, CheckAddressPoll, true},
        {"mdces.clash", "252 to the device's address: one byte, its address, within 1200 ms",
         "part 1, 20.2.2", kEveryKind, CheckAddressClash, true},
        {"events.counter-step", "each event steps the event counter by one", "part 2, 3.27 and 3.93",
         kCoin | kBill, CheckCounterStep},
        {"events.wrap", "after 255 the event counter goes to 1, never 0", "part 2, 3.27 and 3.93",
         kCoin | kBill, CheckCounterWrap},
        {"events.counter-after-reset",
         "after 1 (reset) the event counter is 0, and the device answers again within 5 s",
         "part 2, 3.27, 3.93 and 3.152", kCoin | kBill, CheckCounterAfterReset, true},
        {"reset.ack", "1 (reset device) is answered with an ACK", Part2(1), kEveryKind, CheckResetAck, true},
        {"minimum.1", "1 (Reset device) is answered, not NAKed", "part 3, Appendix 13", kPaymentKinds,
         CheckResetAnswered, true},
    };
    rules.insert(rules.end(), tail.begin(), tail.end());
    return rules;
}

}  // namespace

// Built on the first call and not changed after that, so references and pointers to rules stay
// valid while the program runs.
const std::vector<Rule>& Rules() {
    static const std::vector<Rule> rules = BuildRules();
    return rules;
}

// The id must match exactly, including case. An unknown id gives nullptr, which the caller has to
// test for.
const Rule* FindRule(const std::string& id) {
    for (const Rule& rule : Rules())
        if (rule.id == id) return &rule;
    return nullptr;
}

}  // namespace conform
