/*
 * Carries the conversation with one device for the checks and keeps what has to outlast a single
 * check. A request is sealed into a frame, exchanged on the line, and then judged into a Reply
 * that says what came back or why it is unusable. ask puts a store of answers in front of that
 * path, and resetOnce empties it. Settings are saved before checks change them, marked when
 * changed, and written back at the end. Frame counts, wire time and loss of the line collect in
 * one shared probe.
 */
#include "conform/Session.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "cctalk/Crc16.h"

namespace conform {

namespace {

using cctalk::ChecksumForm;

std::string Lower(std::string text) {
    // tolower is undefined for negative values, so the character goes through unsigned char first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

const std::vector<std::string>& StandardCategories() {
    static const std::vector<std::string> names{"Coin Acceptor", "Payout",  "Reel",         "Bill Validator",
                                                "Card Reader",   "Changer", "Display",      "Keypad",
                                                "Dongle",        "Meter",   "Bootloader",   "Power",
                                                "Printer",       "RNG",     "Hopper Scale", "Coin Feeder",
                                                "Bill Recycler", "Escrow",  "Debug"};
    return names;
}

// Compares the spelling exactly, as it is meant for what a device reports: "coin acceptor" in
// small letters gives kOther.
Kind KindOfCategory(const std::string& category) {
    if (category == "Coin Acceptor") return kCoin;
    if (category == "Payout") return kPayout;
    if (category == "Bill Validator") return kBill;
    return kOther;
}

// Unlike KindOfCategory this ignores case, takes short names, and tells a known category without
// rules of its own from an unknown word: "reel" gives kOther, "reels" gives nullopt.
std::optional<Kind> KindOfName(const std::string& name) {
    const std::string lower = Lower(name);
    if (lower == "coin" || lower == "coin acceptor") return kCoin;
    if (lower == "payout" || lower == "hopper") return kPayout;
    if (lower == "bill" || lower == "bill validator") return kBill;
    for (const std::string& standard : StandardCategories())
        if (Lower(standard) == lower) return kOther;
    return std::nullopt;
}

const char* KindName(Kind kind) {
    switch (kind) {
        case kCoin:
            return "Coin Acceptor";
        case kPayout:
            return "Payout";
        case kBill:
            return "Bill Validator";
        case kOther:
            break;
    }
    return "Other";
}

// 0 stands for a kind without an event counter, so callers must not send it as a header.
std::uint8_t EventHeader(Kind kind) {
    return kind == kCoin ? 229 : kind == kBill ? 159 : 0;
}

std::string BytesText(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (std::uint8_t b : bytes) text += (text.empty() ? "" : " ") + std::to_string(b);
    return text;
}

// Worded to follow "got" in the checks' messages. An ACK with data is called a reply with so many
// bytes, so that "an ACK" means an empty one; a garbled reply uses the reason that judge stored.
std::string Reply::text() const {
    const std::size_t n = data.size();
    const std::string bytes = std::to_string(n) + (n == 1 ? " data byte" : " data bytes");
    switch (kind) {
        case Kind::None:
            return "no reply";
        case Kind::Garbled:
            return why;
        case Kind::Ack:
            return n == 0 ? "an ACK" : "a reply with " + bytes;
        case Kind::Nak:
            return "a NAK";
        case Kind::Busy:
            return "a BUSY";
        case Kind::OtherHeader:
            return "a reply with header " + std::to_string(header) + " (not 0)";
    }
    return {};
}

Session::Session(cctalk::Link& link, doctor::Clock clock, std::uint8_t address, int baud)
    : m_link(link), m_probe{link, std::move(clock), baud}, m_address(address) {}

std::vector<std::uint8_t> Session::frame(std::uint8_t destination, std::uint8_t header,
                                         const std::vector<std::uint8_t>& data) const {
    cctalk::TCcFrame request = cctalk::MakeRequest(destination, header, data.data(), data.size());
    cctalk::SealFrame(request, form());
    // The copy runs from Bytes[0] to Bytes[Count], which is Count + 1 bytes; leaving off the 1
    // would lose the last byte of the sealed frame.
    return {request.Bytes.begin(), request.Bytes.begin() + request.Count + 1};
}

doctor::Exchange Session::raw(const std::vector<std::uint8_t>& bytes, double firstByteMs, double windowMs) {
    doctor::ExchangeWaits waits;
    waits.firstByteMs = firstByteMs;
    waits.windowMs = windowMs;
    doctor::Exchange ex = doctor::RunRawExchange(m_link, m_probe.clock, bytes, waits);
    ++m_probe.framesSent;
    // Both directions count: 5 bytes sent and 6 received add 11 byte times at the session's baud
    // rate.
    m_probe.wireMs += static_cast<double>(ex.sent.size() + ex.reply.size()) * doctor::ByteMs(m_probe.baud);
    if (ex.lineGone) m_probe.lineGone = true;
    return ex;
}

// Tests run from the coarse to the fine, since each relies on the one before: bytes at all, a
// whole frame, the checksum, the addresses, and last the header. Fields may be read by position
// only once the frame is known to be whole.
Reply Session::judge(doctor::Exchange ex, std::uint8_t destination, ChecksumForm form) const {
    Reply r;
    const std::vector<std::uint8_t> bytes = ex.replyBytes();
    r.exchange = std::move(ex);
    if (bytes.empty()) return r;
    // Set ahead of the tests so that each early return below leaves a garbled reply with its
    // reason.
    r.kind = Reply::Kind::Garbled;
    const std::string count = std::to_string(bytes.size()) + (bytes.size() == 1 ? " byte" : " bytes");
    if (!r.exchange.replyWhole()) {
        r.why = count + " that are not a whole frame (" + BytesText(bytes) + ")";
        return r;
    }
    if (!r.exchange.replyFramed(form)) {
        const ChecksumForm other = form == ChecksumForm::Crc16 ? ChecksumForm::Sum8 : ChecksumForm::Crc16;
        r.why = r.exchange.replyFramed(other) ? std::string("a reply in the other checksum form")
                                              : std::string("a reply whose checksum is wrong");
        return r;
    }
    if (bytes[0] != cctalk::kHostAddress) {
        r.why = "a reply to address " + std::to_string(bytes[0]) + ", not to the host (1)";
        return r;
    }
    // Only the 8-bit form carries the sender's address in the third byte; in the CRC-16 form that
    // place holds half of the checksum, so the sender cannot be compared.
    if (form == ChecksumForm::Sum8 && bytes[2] != destination) {
        r.why = "a reply from address " + std::to_string(bytes[2]) + ", not " + std::to_string(destination);
        return r;
    }
    // In the 8-bit reply 1 1 2 0 5 247 the header is 0 and the data is the single byte 5. The last
    // byte belongs to the checksum in both forms.
    r.header = bytes[3];
    r.data.assign(bytes.begin() + 4, bytes.end() - 1);
    r.kind = r.header == cctalk::kHeaderAck    ? Reply::Kind::Ack
             : r.header == cctalk::kHeaderNak  ? Reply::Kind::Nak
             : r.header == cctalk::kHeaderBusy ? Reply::Kind::Busy
                                               : Reply::Kind::OtherHeader;
    return r;
}

Reply Session::requestTo(std::uint8_t destination, std::uint8_t header, const std::vector<std::uint8_t>& data,
                         ChecksumForm form, double firstByteMs) {
    // frame seals with the session's own form, so that is switched just while the frame is built.
    // It is put back before the exchange, and judge is given the form directly.
    const ChecksumForm was = this->form();
    setForm(form);
    std::vector<std::uint8_t> bytes = frame(destination, header, data);
    setForm(was);
    return judge(raw(bytes, firstByteMs), destination, form);
}

Reply Session::request(std::uint8_t header, const std::vector<std::uint8_t>& data, double firstByteMs) {
    return requestTo(m_address, header, data, form(), firstByteMs);
}

// Failures are remembered as well, so a header that got no reply is not tried again. The same
// header with other data is a separate entry. Use request where the current value matters, for
// example after a write.
const Reply& Session::ask(std::uint8_t header, const std::vector<std::uint8_t>& data) {
    const auto key = std::make_pair(header, data);
    auto it = m_asked.find(key);
    if (it == m_asked.end()) it = m_asked.emplace(key, request(header, data)).first;
    return it->second;
}

void Session::pause(double ms) {
    // The time left is worked out again on each pass, so a wait that ends early does not shorten
    // the pause. It is rounded up, because 0.3 ms cut to 0 would make the loop spin. Bytes that
    // arrive are thrown away, which keeps them out of the next exchange.
    const double end = nowMs() + ms;
    for (double left = ms; left > 0 && !lineGone(); left = end - nowMs()) {
        m_link.sio.SioWaitRx(m_link.comPort, static_cast<int>(std::ceil(left)));
        while (m_link.sio.SioGetc(m_link.comPort) >= 0) {
        }
        if (!m_link.sio.isOpen(m_link.comPort)) m_probe.lineGone = true;
    }
}

const Session::ResetResult& Session::resetOnce() {
    // Later callers get the stored result, so several rules can judge the reset while the device
    // goes through it once.
    if (m_reset) return *m_reset;
    ResetResult result;
    result.reply = request(1);
    const double start = nowMs();
    // The reset may have changed any setting, so all saved ones are marked for writing back, and
    // answers from before it are dropped. References that ask returned earlier are no longer valid
    // after this.
    for (auto& s : m_saved) s.changed = true;
    m_asked.clear();
    // A device may take a while to start again; it is polled until it answers, for at most 5 s.
    while (!lineGone() && nowMs() - start < kBackAfterResetMs) {
        // Must be request: ask would remember the first silence and keep returning it. If no poll
        // is answered in time, backAfterMs keeps its initial value.
        if (request(254, {}, 100).ack()) {
            result.backAfterMs = nowMs() - start;
            break;
        }
        pause(50);
    }
    m_reset = std::move(result);
    return *m_reset;
}

// Has to run before a check writes a setting, or the changed value would be saved as the device's
// own. For a coin acceptor it reads 230 and 227 and passes over 152, which is for bill validators.
void Session::saveSettings() {
    struct Readable {
        unsigned kinds;
        const char* name;
        std::uint8_t readHeader, writeHeader;
        std::size_t length;
    };
    static const Readable kSettings[] = {
        {kCoin | kBill, "inhibit mask", 230, 231, 2},
        {kCoin | kBill, "master inhibit", 227, 228, 1},
        {kBill, "bill operating mode", 152, 153, 1},
    };
    for (const Readable& s : kSettings) {
        if (!(s.kinds & m_kind)) continue;
        const Reply& r = ask(s.readHeader);
        // An answer of another length is not saved, so nothing of doubtful layout is written to
        // the device later.
        if (r.ack() && r.data.size() == s.length) m_saved.push_back({s.name, s.writeHeader, r.data, false});
    }
}

// Returns the stored entry itself, so a check can set its changed flag before writing. nullptr
// means there is no value to go back to.
SavedSetting* Session::saved(std::uint8_t writeHeader) {
    for (SavedSetting& s : m_saved)
        if (s.writeHeader == writeHeader) return &s;
    return nullptr;
}

std::vector<std::string> Session::restoreSettings() {
    std::vector<std::string> done;
    for (SavedSetting& s : m_saved) {
        // Settings nobody touched are not written. The mark is cleared only on an ACK, so a second
        // call tries just the ones that failed.
        if (!s.changed) continue;
        const Reply r = request(s.writeHeader, s.value);
        done.push_back(s.name + (r.ack() ? " written back (" + BytesText(s.value) + ")"
                                         : " not written back: " + r.text()));
        if (r.ack()) s.changed = false;
    }
    return done;
}

std::optional<std::uint8_t> Session::readEventCounter(std::string& why) {
    // Uses request because the counter moves between calls and a remembered answer would hide
    // that. The kind must be a coin acceptor or a bill validator; both give 11 bytes with the
    // counter first. why is set only on failure.
    const Reply r = request(EventHeader(m_kind));
    if (!r.ack() || r.data.size() != 11) {
        why = std::to_string(EventHeader(m_kind)) + " got " + r.text();
        return std::nullopt;
    }
    return r.data[0];
}

}  // namespace conform
