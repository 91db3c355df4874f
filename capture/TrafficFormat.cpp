#include "capture/TrafficFormat.h"

#include <algorithm>
#include <cstdio>

#include "cctalk/Header.h"

namespace cctalk {

namespace {

void AppendHex(std::string& s, const std::vector<std::uint8_t>& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) s += ' ';
        s += kDigits[bytes[i] >> 4];
        s += kDigits[bytes[i] & 0xF];
    }
}

// Raw bytes of a frame whose form is not known, a secret's hidden ones starred.
void AppendShown(std::string& s, const std::vector<std::uint8_t>& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) s += ' ';
        if (!ShowableByte(bytes, i, false)) {
            s += '*';
            continue;
        }
        s += kDigits[bytes[i] >> 4];
        s += kDigits[bytes[i] & 0xF];
    }
}

void AppendFixed(std::string& s, double value, int decimals) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    s += buffer;
}

void AppendAddress(std::string& s, int address) {
    s += address < 0 ? std::string("?") : std::to_string(address);
}

// Backslash before a quote or a backslash; the caller has made sure every byte is printable.
void AppendQuoted(std::string& s, const std::vector<std::uint8_t>& bytes) {
    s += '"';
    for (std::uint8_t b : bytes) {
        if (b == '"' || b == '\\') s += '\\';
        s += static_cast<char>(b);
    }
    s += '"';
}

void AppendNumbers(std::string& s, const std::vector<std::uint8_t>& bytes) {
    s += '[';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) s += ',';
        s += std::to_string(bytes[i]);
    }
    s += ']';
}

void AppendInt(std::string& s, int value) {
    if (value < 0) {
        s += "null";
    } else {
        s += std::to_string(value);
    }
}

}  // namespace

bool IsTextReply(const DecodedFrame& frame) {
    if (frame.kind != FrameKind::Reply || frame.data.size() < 2) return false;
    for (std::uint8_t b : frame.data)
        if (b < 0x20 || b > 0x7E) return false;
    return true;
}

bool IsSecretRequest(const DecodedFrame& f) {
    // A request keeps its secret when nothing answers it, and so does one cut short.
    if (f.kind == FrameKind::Request || f.kind == FrameKind::Unanswered) return CarriesSecret(f.header);
    return f.kind == FrameKind::Partial && IsSecretFrame(f.bytes);
}

std::string FormatText(const DecodedFrame& f) {
    std::string s;
    s.reserve(96);
    AppendFixed(s, f.timeMs / 1000.0, 3);
    s += "  #";
    s += std::to_string(f.index);
    s += "  ";
    switch (f.kind) {
        case FrameKind::Request:
        case FrameKind::Reply:
        case FrameKind::Unanswered:
            AppendAddress(s, f.source);
            s += " -> ";
            AppendAddress(s, f.destination);
            s += "  ";
            s += std::to_string(f.header);
            s += ' ';
            s += f.name;
            if (!f.data.empty() && f.kind != FrameKind::Unanswered && IsSecretRequest(f)) {
                s += "  data hidden";
            } else if (!f.data.empty() && f.kind != FrameKind::Unanswered) {
                s += "  data ";
                AppendHex(s, f.data);
                if (IsTextReply(f)) {
                    s += "  ";
                    AppendQuoted(s, f.data);
                }
            }
            s += "  ";
            if (f.kind == FrameKind::Unanswered) {
                s += "unanswered  request #";
                s += std::to_string(f.requestIndex.value_or(0));
            } else {
                s += VerdictText(f.checksum);
            }
            break;
        case FrameKind::AddressAnswer:
            AppendAddress(s, f.source);
            s += " -> ";
            AppendAddress(s, f.destination);
            s += "  address ";
            AppendAddress(s, f.source);
            break;
        case FrameKind::Partial:
            s += "partial  data ";
            AppendShown(s, f.bytes);
            break;
        case FrameKind::Skipped:
            s += "skipped ";
            s += std::to_string(f.bytes.size());
            s += f.bytes.size() == 1 ? " byte  data " : " bytes  data ";
            AppendHex(s, f.bytes);
            break;
    }
    if (f.latencyMs && f.requestIndex) {
        s += "  reply to #";
        s += std::to_string(*f.requestIndex);
        s += " in ";
        AppendFixed(s, *f.latencyMs, 1);
        s += " ms";
    }
    return s;
}

std::string FormatJson(const DecodedFrame& f) {
    std::string s;
    s.reserve(192);
    s += "{\"index\":";
    s += std::to_string(f.index);
    s += ",\"time\":";
    AppendFixed(s, f.timeMs / 1000.0, 3);
    s += ",\"kind\":\"";
    s += KindName(f.kind);
    s += "\",\"source\":";
    AppendInt(s, f.source);
    s += ",\"destination\":";
    AppendInt(s, f.destination);
    s += ",\"header\":";
    AppendInt(s, f.header);
    s += ",\"name\":";
    if (f.name.empty()) {
        s += "null";
    } else {
        // Header names hold no quote or backslash.
        s += '"';
        s += f.name;
        s += '"';
    }
    const bool secret = IsSecretRequest(f);
    s += ",\"data\":";
    if (secret) {
        s += "null";
    } else {
        AppendNumbers(s, f.data);
    }
    s += ",\"text\":";
    if (IsTextReply(f)) {
        AppendQuoted(s, f.data);
    } else {
        s += "null";
    }
    s += ",\"checksum\":";
    if (f.checksum == ChecksumVerdict::None) {
        s += "null";
    } else {
        s += '"';
        s += VerdictName(f.checksum);
        s += '"';
    }
    s += ",\"request\":";
    s += f.requestIndex ? std::to_string(*f.requestIndex) : std::string("null");
    s += ",\"latency_ms\":";
    if (f.latencyMs) {
        AppendFixed(s, *f.latencyMs, 3);
    } else {
        s += "null";
    }
    s += ",\"bytes\":";
    // A secret's frame keeps the bytes before its data that give nothing away.
    std::size_t shown = 0;
    while (shown < f.bytes.size() && ShowableByte(f.bytes, shown, f.checksum == ChecksumVerdict::Ok)) ++shown;
    AppendNumbers(s, secret ? std::vector<std::uint8_t>(f.bytes.begin(), f.bytes.begin() + shown) : f.bytes);
    s += '}';
    return s;
}

}  // namespace cctalk
