#include "capture/LogicImport.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "capture/Capture.h"

namespace cctalk {

namespace {

// Splits one CSV line; quoted fields may hold commas and doubled quotes.
std::vector<std::string> SplitCsv(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c != '\r') {
            fields.back() += c;
        }
    }
    return fields;
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

int Column(const std::vector<std::string>& names, std::initializer_list<const char*> wanted) {
    for (std::size_t i = 0; i < names.size(); ++i)
        for (const char* w : wanted)
            if (Trim(names[i]) == w) return static_cast<int>(i);
    return -1;
}

std::optional<double> Number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || errno != 0 || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::uint8_t> ByteValue(const std::string& raw) {
    const std::string text = Trim(raw);
    // One character that is not a digit is Logic's ASCII view; a lone digit reads as a number.
    if (text.size() == 1 && (text[0] < '0' || text[0] > '9')) return static_cast<std::uint8_t>(text[0]);
    // A character Logic shows by its escape.
    if (text == "\\n") return 10;
    if (text == "\\r") return 13;
    if (text == "\\t") return 9;
    if (text == "\\0") return 0;
    int base = 10;
    std::size_t skip = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) base = 16, skip = 2;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) base = 2, skip = 2;
    if (text.size() <= skip) return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(text.c_str() + skip, &end, base);
    if (*end != '\0' || value < 0 || value > 255 || text[skip] == '-' || text[skip] == '+')
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

LogicImport Fail(LogicImport result, std::size_t line, const std::string& what) {
    result.bytes.clear();
    result.error = "line " + std::to_string(line) + ": " + what;
    return result;
}

}  // namespace

LogicImport ReadSaleaeCsv(std::istream& in) {
    LogicImport result;
    std::string line;
    if (!std::getline(in, line)) return Fail(result, 1, "empty file, no column names");
    if (line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    const auto names = SplitCsv(line);
    const int timeCol = Column(names, {"start_time", "Time [s]"});
    const int dataCol = Column(names, {"data", "Value"});
    const int typeCol = Column(names, {"type"});
    const int errorCol = Column(names, {"error", "Framing Error"});
    if (timeCol < 0) return Fail(result, 1, "no start_time column (an Async Serial export of Logic 2?)");
    if (dataCol < 0) return Fail(result, 1, "no data column (an Async Serial export of Logic 2?)");
    double offsetMs = 0;
    bool first = true;
    for (std::size_t number = 2; std::getline(in, line); ++number) {
        if (Trim(line).empty() || line == "\r") continue;
        auto fields = SplitCsv(line);
        if (static_cast<int>(fields.size()) <= std::max(timeCol, dataCol))
            return Fail(result, number, "missing columns");
        if (typeCol >= 0 && typeCol < static_cast<int>(fields.size()) && Trim(fields[typeCol]) != "data")
            continue;
        const auto seconds = Number(Trim(fields[timeCol]));
        if (!seconds) return Fail(result, number, "time '" + fields[timeCol] + "' is not a number");
        const auto value = ByteValue(fields[dataCol]);
        if (!value) return Fail(result, number, "data '" + fields[dataCol] + "' is not a byte");
        double ms = *seconds * 1000.0;
        if (first && ms < 0) offsetMs = -ms;
        first = false;
        ms += offsetMs;
        if (!result.bytes.empty() && ms < result.bytes.back().ms)
            return Fail(result, number, "time goes backwards");
        if (errorCol >= 0 && errorCol < static_cast<int>(fields.size()) && !Trim(fields[errorCol]).empty())
            ++result.framingErrors;
        result.bytes.push_back({ms, *value});
    }
    return result;
}

LogicImport ReadSigrokUartLines(std::istream& in, double samplerate, double baud) {
    LogicImport result;
    std::string line;
    const double bitSamples = samplerate / baud;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        unsigned long long start = 0, end = 0;
        unsigned value = 0;
        char tail = 0;
        // "%2x%c" catches a longer value; a line of another annotation is an error, not a byte.
        if (std::sscanf(line.c_str(), "%llu-%llu uart-1: %2x%c", &start, &end, &value, &tail) != 3)
            return Fail(result, number, "unexpected output of sigrok-cli: '" + line + "'");
        const double begin = std::max(0.0, static_cast<double>(start) - bitSamples);
        const double ms = begin * 1000.0 / samplerate;
        if (!result.bytes.empty() && ms < result.bytes.back().ms)
            return Fail(result, number, "sigrok-cli's bytes go backwards in time");
        result.bytes.push_back({ms, static_cast<std::uint8_t>(value)});
    }
    return result;
}

bool WriteImportedCapture(const std::vector<TimedByte>& bytes, std::uint32_t baud, const std::string& path,
                          std::string& error) {
    const std::string writing = path + ".part" + std::to_string(getpid());
    CaptureWriter writer;
    if (!writer.open(writing, baud, error)) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // Bytes that fall in one microsecond of the capture's clock go into one record.
    std::vector<std::uint8_t> chunk;
    double chunkMs = 0;
    for (const TimedByte& b : bytes) {
        const double ms = CaptureTimeMs(b.ms);
        if (!chunk.empty() && ms != chunkMs) {
            writer.write(chunkMs, chunk.data(), chunk.size());
            chunk.clear();
        }
        if (chunk.empty()) chunkMs = ms;
        chunk.push_back(b.value);
        if (chunk.size() == kCaptureMaxChunk) {
            writer.write(chunkMs, chunk.data(), chunk.size());
            chunk.clear();
        }
    }
    if (!chunk.empty()) writer.write(chunkMs, chunk.data(), chunk.size());
    const double endMs = bytes.empty() ? 0 : bytes.back().ms + (baud ? 10.0 * 1000.0 / baud : 0.0);
    if (!writer.close(CaptureTimeMs(endMs))) {
        error = "cannot write " + path;
        std::remove(writing.c_str());
        return false;
    }
    if (std::rename(writing.c_str(), path.c_str()) != 0) {
        error = "cannot put the capture in place at " + path + ": " + std::strerror(errno);
        std::remove(writing.c_str());
        return false;
    }
    return true;
}

}  // namespace cctalk
