#include "sequences/StepMatcher.h"

#include <cstdio>

namespace sequences {

namespace {

constexpr std::uint16_t kFailed = cctalk::lsNoEcho | cctalk::lsChecksum | cctalk::lsTimeout;

bool StatusMatches(Expect::Status expected, std::uint16_t status) {
    switch (expected) {
        case Expect::Status::Ack:
            return status == cctalk::lsAck;
        case Expect::Status::Nak:
            return (status & cctalk::lsNack) && !(status & kFailed);
        case Expect::Status::Busy:
            return (status & cctalk::lsBusy) && !(status & kFailed);
        case Expect::Status::Timeout:
            return (status & cctalk::lsTimeout) != 0;
        case Expect::Status::Any:
            return true;
    }
    return false;
}

const char* StatusName(Expect::Status status) {
    switch (status) {
        case Expect::Status::Ack:
            return "ack";
        case Expect::Status::Nak:
            return "nak";
        case Expect::Status::Busy:
            return "busy";
        case Expect::Status::Timeout:
            return "timeout";
        case Expect::Status::Any:
            return "any";
    }
    return "";
}

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    return out + "\"";
}

std::string Fixed1(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

std::string StatusWords(std::uint16_t status) {
    static constexpr std::pair<std::uint16_t, const char*> kNames[] = {
        {cctalk::lsAck, "ack"},
        {cctalk::lsNack, "nak"},
        {cctalk::lsBusy, "busy"},
        {cctalk::lsTimeout, "timeout"},
        {cctalk::lsNoEcho, "no-echo"},
        {cctalk::lsChecksum, "checksum"},
        {cctalk::lsBadAddress, "bad-address"},
        {cctalk::lsNotOk, "not-ok"},
    };
    // After a failure the header bits only echo what the reply area held; they would mislead.
    if (status & kFailed) status &= kFailed;
    std::string words;
    for (const auto& [flag, name] : kNames)
        if (status & flag) words += (words.empty() ? "" : "+") + std::string(name);
    return words.empty() ? "none" : words;
}

std::vector<std::uint8_t> ReplyData(const cctalk::TCcFrame& reply) {
    if (reply.Count < 4 || (reply.Status & kFailed)) return {};
    const std::size_t length = std::min<std::size_t>(reply.Bytes[1], reply.Count - 4u);
    return {reply.Bytes.begin() + 4, reply.Bytes.begin() + 4 + static_cast<std::ptrdiff_t>(length)};
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    return HexPattern(BytePattern(bytes.begin(), bytes.end()));
}

std::string HexPattern(const BytePattern& pattern) {
    std::string text;
    for (int byte : pattern) {
        char hex[12];
        if (byte < 0)
            std::snprintf(hex, sizeof hex, "??");
        else
            std::snprintf(hex, sizeof hex, "%02X", byte);
        if (!text.empty()) text += ' ';
        text += hex;
    }
    return text;
}

Verdict MatchReply(const Expect& expect, const cctalk::TCcFrame& reply, double elapsedMs) {
    if (!StatusMatches(expect.status, reply.Status))
        return {false, std::string("status ") + StatusName(expect.status),
                "status " + StatusWords(reply.Status)};
    const std::vector<std::uint8_t> data = ReplyData(reply);
    const bool replied = reply.Count >= 4 && !(reply.Status & kFailed);
    if (expect.data) {
        const BytePattern& want = *expect.data;
        bool same = replied && want.size() == data.size();
        for (std::size_t i = 0; same && i < want.size(); ++i) same = want[i] < 0 || want[i] == data[i];
        if (!same)
            return {false, "data \"" + HexPattern(want) + "\"",
                    replied ? "data \"" + Hex(data) + "\"" : "no reply"};
    }
    if (expect.text) {
        const std::string text(data.begin(), data.end());
        if (!replied || text != *expect.text)
            return {false, "text " + Quoted(*expect.text), replied ? "text " + Quoted(text) : "no reply"};
    }
    if (expect.length && (!replied || static_cast<int>(data.size()) != *expect.length))
        return {false, "length " + std::to_string(*expect.length),
                replied ? "length " + std::to_string(data.size()) : "no reply"};
    if (expect.maxMs && elapsedMs > *expect.maxMs)
        return {false, "reply within " + Fixed1(*expect.maxMs) + " ms", "after " + Fixed1(elapsedMs) + " ms"};
    return {};
}

}  // namespace sequences
