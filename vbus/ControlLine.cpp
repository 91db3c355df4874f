#include "vbus/ControlLine.h"

#include <charconv>
#include <vector>

namespace vbus {

namespace {

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
        if (at > start) words.push_back(line.substr(start, at - start));
    }
    return words;
}

// A word as an answer quotes it: at most 32 characters, anything unprintable as '?', so an answer
// stays one line whatever a client sent.
std::string Quoted(std::string_view word) {
    std::string text(word.substr(0, 32));
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    return "'" + text + "'";
}

// A decimal number from low to high; the reason when not.
std::optional<std::string> Number(std::string_view word, const char* what, int low, int high, int& value) {
    const char* end = word.data() + word.size();
    const bool digits = !word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos;
    auto [ptr, ec] = std::from_chars(word.data(), end, value);
    if (!digits || ec != std::errc() || ptr != end || value < low || value > high)
        return std::string(what) + " takes " + std::to_string(low) + " to " + std::to_string(high) +
               ", not " + Quoted(word);
    return std::nullopt;
}

struct VerbSyntax {
    std::string_view name;
    ControlCommand::Verb verb;
    const char* valueName;  // nullptr: the address alone
    int low, high;
};

constexpr VerbSyntax kVerbs[] = {
    {"coin", ControlCommand::Verb::Coin, "CHANNEL", 1, 16},
    {"coin-error", ControlCommand::Verb::CoinError, "CODE", 0, 255},
    {"bill", ControlCommand::Verb::Bill, "TYPE", 1, 16},
    {"bill-error", ControlCommand::Verb::BillError, "CODE", 0, 255},
    {"stock", ControlCommand::Verb::Stock, "N", 0, kMostStock},
    {"fault", ControlCommand::Verb::Fault, "CODE", 0, 255},
    {"reset", ControlCommand::Verb::Reset, nullptr, 0, 0},
    {"status", ControlCommand::Verb::Status, nullptr, 0, 0},
    {"teach", ControlCommand::Verb::Teach, nullptr, 0, 0},
    {"reset-baud", ControlCommand::Verb::ResetBaud, nullptr, 0, 0},
};

}  // namespace

const char* ControlSyntax() {
    return "coin ADDR CHANNEL [PATH] | coin-error ADDR CODE | bill ADDR TYPE | bill-error ADDR CODE |\n"
           "stock ADDR N | fault ADDR CODE | reset ADDR | status ADDR | teach ADDR |\n"
           "reset-baud ADDR";
}

std::optional<ControlCommand> ParseControlLine(std::string_view line, std::string& error) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto words = Words(line);
    if (words.empty()) {
        error = "empty line";
        return std::nullopt;
    }
    const VerbSyntax* syntax = nullptr;
    for (const auto& v : kVerbs)
        if (v.name == words[0]) syntax = &v;
    if (!syntax) {
        error = "unknown command " + Quoted(words[0]);
        return std::nullopt;
    }
    const std::size_t least = syntax->valueName ? 3 : 2;
    const std::size_t most = syntax->verb == ControlCommand::Verb::Coin ? 4 : least;
    if (words.size() < least || words.size() > most) {
        error = std::string(syntax->name) + " takes ADDR" +
                (syntax->valueName ? std::string(" ") + syntax->valueName : "") +
                (most > least ? " [PATH]" : "");
        return std::nullopt;
    }
    ControlCommand command;
    command.verb = syntax->verb;
    int number = 0;
    // 0 reaches every device and 1 is the host's own address: no device has either.
    if (auto why = Number(words[1], "ADDR", 2, 255, number)) {
        error = *why;
        return std::nullopt;
    }
    command.address = static_cast<std::uint8_t>(number);
    if (syntax->valueName) {
        if (auto why = Number(words[2], syntax->valueName, syntax->low, syntax->high, command.value)) {
            error = *why;
            return std::nullopt;
        }
    }
    if (words.size() == 4) {
        if (auto why = Number(words[3], "PATH", 1, 8, number)) {
            error = *why;
            return std::nullopt;
        }
        command.path = static_cast<std::uint8_t>(number);
    }
    return command;
}

}  // namespace vbus
