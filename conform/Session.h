#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doctor/Checks.h"

namespace conform {

// The kinds of device whose minimum command set the standard fixes; every other category is Other.
enum Kind : unsigned { kCoin = 1, kPayout = 2, kBill = 4, kOther = 8 };
constexpr unsigned kEveryKind = kCoin | kPayout | kBill | kOther;
constexpr unsigned kPaymentKinds = kCoin | kPayout | kBill;

// The standard category strings, spelt as the standard says a device must report them.
const std::vector<std::string>& StandardCategories();
// The kind of a category string as the device spells it; kOther for anything else.
Kind KindOfCategory(const std::string& category);
// The kind a person names with --category: a standard string in any case, or coin, payout,
// hopper, bill; nullopt for anything else.
std::optional<Kind> KindOfName(const std::string& name);
const char* KindName(Kind kind);

// Waits of the suite, in milliseconds.
constexpr double kAnswerMs = 1000;       // a header the device is expected to know
constexpr double kSilenceMs = 300;       // listening for a reply that should not come
constexpr double kMdcesWindowMs = 1500;  // every answer to 253 or 252 comes within 1200 ms
constexpr double kBackAfterResetMs = 5000;

// One request and what it got.
struct Reply {
    enum class Kind { None, Garbled, Ack, Nak, Busy, OtherHeader };
    Kind kind = Kind::None;
    std::uint8_t header = 0;  // the reply's header when framed
    std::vector<std::uint8_t> data;
    doctor::Exchange exchange;
    std::string why;  // for Garbled: what was wrong with the bytes

    bool framed() const { return kind != Kind::None && kind != Kind::Garbled; }
    bool ack() const { return kind == Kind::Ack; }
    // "no reply", "a NAK", "an ACK with 3 data bytes", "5 bytes that are not a whole frame" ...
    std::string text() const;
};

// A setting the suite may change, as the device had it before, with the header that writes it.
struct SavedSetting {
    std::string name;
    std::uint8_t writeHeader;
    std::vector<std::uint8_t> value;
    bool changed = false;
};

// What the checks share: the line and its clock, the device under test, the answers already had,
// and whoever can make events happen (the virtual bus's control socket, or a person).
class Session {
public:
    Session(cctalk::Link& link, doctor::Clock clock, std::uint8_t address, int baud);

    std::uint8_t address() const { return m_address; }
    Kind kind() const { return m_kind; }
    void setKind(Kind kind) { m_kind = kind; }
    cctalk::ChecksumForm form() const { return m_probe.link.checksum; }
    void setForm(cctalk::ChecksumForm form) { m_probe.link.checksum = form; }
    int baud() const { return m_probe.baud; }
    double nowMs() const { return m_probe.clock(); }
    int framesSent() const { return m_probe.framesSent; }
    double wireMs() const { return m_probe.wireMs; }
    bool lineGone() const { return m_probe.lineGone; }

    // A request to the device in the session's form, answered within firstByteMs.
    Reply request(std::uint8_t header, const std::vector<std::uint8_t>& data = {},
                  double firstByteMs = kAnswerMs);
    // The same to any address, in either form.
    Reply requestTo(std::uint8_t destination, std::uint8_t header, const std::vector<std::uint8_t>& data,
                    cctalk::ChecksumForm form, double firstByteMs);
    // A read-only request asked once per run; later rules get the same answer.
    const Reply& ask(std::uint8_t header, const std::vector<std::uint8_t>& data = {});
    // Bytes sent as they are (no checksum added); what came back within firstByteMs, or every
    // byte of a window when windowMs is set.
    doctor::Exchange raw(const std::vector<std::uint8_t>& bytes, double firstByteMs, double windowMs = 0);
    // A whole request frame in the session's form, for raw().
    std::vector<std::uint8_t> frame(std::uint8_t destination, std::uint8_t header,
                                    const std::vector<std::uint8_t>& data = {}) const;
    // Waits ms with the line drained, so nothing stray wakes the next exchange.
    void pause(double ms);

    // Reset (header 1) once per run: its reply, and how long the device took to answer a simple
    // poll again (nullopt: not within 5 s).
    struct ResetResult {
        Reply reply;
        std::optional<double> backAfterMs;
    };
    const ResetResult& resetOnce();

    // Reads the settings the suite may change (inhibits, master inhibit, bill operating mode) and
    // writes back those that changed at the end.
    void saveSettings();
    SavedSetting* saved(std::uint8_t writeHeader);
    // What was written back, or why it could not be; empty when nothing had changed.
    std::vector<std::string> restoreSettings();

    // The event counter of the buffered credit or bill events (229 or 159): nullopt when the
    // reply is not a whole buffer.
    std::optional<std::uint8_t> readEventCounter(std::string& why);

    // Makes one event happen (a coin or bill error on the virtual bus, a coin from a person):
    // empty when it did, else why not. Unset: no way to make events.
    std::function<std::string()> makeEvent;
    // Asks the person at the device something; false when there is nobody (not interactive).
    bool interactive = false;

private:
    Reply judge(doctor::Exchange ex, std::uint8_t destination, cctalk::ChecksumForm form) const;

    cctalk::Link& m_link;
    doctor::Probe m_probe;
    std::uint8_t m_address;
    Kind m_kind = kOther;
    std::map<std::pair<std::uint8_t, std::vector<std::uint8_t>>, Reply> m_asked;
    std::optional<ResetResult> m_reset;
    std::vector<SavedSetting> m_saved;
};

// The header of the event buffer of a kind: 229 for coins, 159 for bills, 0 for none.
std::uint8_t EventHeader(Kind kind);
// Text of bytes as decimal numbers separated by spaces.
std::string BytesText(const std::vector<std::uint8_t>& bytes);

}  // namespace conform
