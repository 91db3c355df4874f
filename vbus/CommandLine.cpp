/*
 * Turns the program's argument list into an Options. DescribeCommandLine declares the options on a
 * CLI11 app, group by group, each with a handler that checks the text and writes straight into the
 * caller's Options. ParseOptions runs that app, turns what CLI11 or a handler throws into one line
 * of error text, and then checks the options that depend on each other. Usage builds the same app
 * around a throwaway Options, so the help text and the parser cannot drift apart. The handlers
 * hold references, so the Options must outlive the app.
 */
#include "vbus/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "serial/Sio.h"
#include "vbus/ControlLine.h"
#include "vbus/ControlServer.h"

namespace vbus {

namespace {

// Thrown by a handler: its text is the usage error, in place of CLI11's own words.
class OptionRefused : public CLI::ParseError {
public:
    // what() gives the message alone, which ParseOptions returns unchanged. Deriving from
    // CLI::ParseError lets it pass out of CLI11's parse like one of the library's own errors.
    explicit OptionRefused(const std::string& message) : CLI::ParseError("OptionRefused", message, 2) {}
};

// The whole text must be the number: "", " 5", "+5" and "12x" are refused, and so is a value too
// large for T. After "12x" value already holds 12, so callers must look at the result before they
// use it.
template <typename T>
bool ParseNumber(const std::string& text, T& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// Parsing into an int first lets 256 and -1 be refused instead of wrapping into a byte. value is
// written only on success. low is 2 where the number must be an address a device can have.
bool ParseByte(const std::string& text, std::uint8_t& value, int low = 0) {
    int n = 0;
    if (!ParseNumber(text, n) || n < low || n > 255) return false;
    value = static_cast<std::uint8_t>(n);
    return true;
}

// "address N is not LOW..255", or that it is no number at all.
std::string AddressRange(const std::string& text, int low) {
    const std::string range = std::to_string(low) + "..255";
    int n = 0;
    // With low 2, "1" gives "address 1 is not 2..255" and "x" gives "address 'x' is not a number
    // 2..255". A number too large for an int is reported the second way.
    if (!ParseNumber(text, n)) return "address '" + text + "' is not a number " + range;
    return "address " + text + " is not " + range;
}

// Commas between the words and last before the final one: a, b, c with "or" gives "a, b or c". One
// word stands alone and an empty list gives an empty text.
std::string Listed(const std::vector<std::string>& words, const char* last) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "" : i + 1 == words.size() ? std::string(" ") + last + " " : ", ") + words[i];
    return text;
}

// The rates cctalk itself takes with --baud.
std::string KnownRates() {
    // The codes are counted up from 0 until one has no positive rate, so the message follows the
    // serial code's own table.
    std::vector<std::string> rates;
    for (int code = 0; serial::BaudRateOfCode(code) > 0; ++code)
        rates.push_back(std::to_string(serial::BaudRateOfCode(code)));
    return Listed(rates, "or");
}

// strtod also reads "nan" and "inf". The test value >= 0 refuses the first but lets the second
// through, so each caller has to apply an upper limit as well. value is written even when the text
// is refused.
bool ParseMs(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && value >= 0;
}

// Every time on the command line lies between 1 ms and an hour: a device catching up on a tiny
// interval would otherwise spin, and nothing on a bench waits longer. Some take 0 for "never".
constexpr double kMinMs = 1, kMaxMs = 3'600'000;

// Adds an option in milliseconds that names its range when refused.
void AddTimeOption(CLI::App& app, const std::string& name, bool zeroAllowed, double low, double& out,
                   const std::string& description) {
    // The handler runs after this function has returned, so name, low and zeroAllowed are copied
    // into it. Only out is held by reference, and it must live as long as the app.
    AddValueOption(
        app, name, "MS", description, [=, &out](const std::string& text) -> std::optional<std::string> {
            double ms = 0;
            // Zero is tested apart from the range because low is above it. For --credit-ms 0
            // passes and 0.5 is refused; for --coin-ms 0 is refused too. out keeps its default
            // unless the value is accepted.
            if (ParseMs(text, ms) && ((zeroAllowed && ms == 0) || (ms >= low && ms <= kMaxMs))) {
                out = ms;
                return std::nullopt;
            }
            // The casts drop the decimals that std::to_string would print for a double: "1 to
            // 3600000 ms".
            const std::string range = std::to_string(static_cast<long long>(low)) + " to " +
                                      std::to_string(static_cast<long long>(kMaxMs)) + " ms";
            return name + " takes " + (zeroAllowed ? "0 (never) or " : "") + range + ", not '" + text + "'";
        });
}

// "A:B" into its two halves.
bool SplitPair(const std::string& text, char separator, std::string& left, std::string& right) {
    // Splits at the first separator, so a further one stays in right. Without a separator left and
    // right are untouched, and ParseFault relies on that for its preset values.
    const auto at = text.find(separator);
    if (at == std::string::npos) return false;
    left = text.substr(0, at);
    right = text.substr(at + 1);
    return true;
}

// The faults that make a device break one rule of the standard each.
std::optional<bool> ParseRuleFault(const std::string& name, bool hasArg, const std::string& arg,
                                   Faults& faults) {
    // The result has three states: true for a fault that was set, false for a known name with a
    // wrong argument, and nullopt for a name not handled here, which sends ParseFault on to its
    // own list. Merging the last two would refuse every other fault.
    for (auto [flagName, flag] : {std::pair{"nak-unknown", &faults.nakUnknown},
                                  std::pair{"answer-bad-checksum", &faults.answerBadChecksum},
                                  std::pair{"answer-other-address", &faults.answerOtherAddress},
                                  std::pair{"no-resync", &faults.noResync}})
        if (name == flagName) {
            // hasArg is also true for a bare colon, so "no-resync:" is refused like "no-resync:1".
            if (hasArg) return false;
            *flag = true;
            return true;
        }
    std::uint8_t header = 0;
    if (name == "short-reply" || name == "silent-header") {
        // The header must be there and fit a byte before either set is touched.
        if (!hasArg || !ParseByte(arg, header)) return false;
        (name == "short-reply" ? faults.shortReplies : faults.silentHeaders).insert(header);
        return true;
    }
    // ParseMs has no upper limit, so the hour is checked here. 0 is accepted.
    if (name == "after-reset")
        return hasArg && ParseMs(arg, faults.afterResetMs) && faults.afterResetMs <= kMaxMs;
    if (name == "counter-after-reset")
        return hasArg && ParseNumber(arg, faults.counterAfterReset) && faults.counterAfterReset >= 0 &&
               faults.counterAfterReset <= 255;
    return std::nullopt;
}

// Clearing first makes a second --keys replace the first script instead of adding to it.
bool ParseCodes(const std::string& text, std::vector<std::uint8_t>& codes) {
    codes.clear();
    std::size_t start = 0;
    // start may equal the size, so a trailing comma yields one more, empty piece, which ParseByte
    // refuses: "1,2," fails, and so does an empty text. After the last piece start is size + 1 and
    // the loop ends.
    while (start <= text.size()) {
        const auto comma = text.find(',', start);
        const auto end = comma == std::string::npos ? text.size() : comma;
        std::uint8_t code = 0;
        if (!ParseByte(text.substr(start, end - start), code)) return false;
        codes.push_back(code);
        start = end + 1;
    }
    return !codes.empty();
}

// --device KIND:ADDR[:OPTION][:crc16]; the reason when it is refused.
std::optional<std::string> ParseDevice(const std::string& v, Options& o) {
    // Starting with one empty part means parts[0] exists even for an empty value, and two colons
    // in a row leave an empty part that is refused further down.
    std::vector<std::string> parts{""};
    for (char c : v) {
        if (c == ':')
            parts.emplace_back();
        else
            parts.back().push_back(c);
    }
    // A PIN or a code never shows in an error: the value is quoted with it starred.
    std::string shown;
    for (std::size_t i = 0; i < parts.size(); ++i)
        shown += (i ? ":" : "") + (parts[i].rfind("pin=", 0) == 0   ? std::string("pin=*")
                                   : parts[i].rfind("bnv=", 0) == 0 ? std::string("bnv=*")
                                                                    : parts[i]);
    const auto refused = [&](const std::string& why) { return Refused(false, "--device", shown, why); };
    const std::string& kind = parts[0];
    const auto& kinds = DeviceKinds();
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
        return refused("kind '" + kind + "' is not " + Listed(kinds, "or"));
    // Six parts are the kind, the address and the four extras: crc16, a PIN, a code and one option
    // of the kind.
    if (parts.size() < 2 || parts.size() > 6)
        return refused("takes KIND:ADDR[:OPTION][:crc16][:pin=N][:bnv=CODE]");
    std::uint8_t address = 0;
    // On a ccTalk bus 0 is the broadcast address and 1 the host's, so a device starts at 2.
    if (!ParseByte(parts[1], address, 2)) return refused(AddressRange(parts[1], 2));
    // The index this device will have in o.added. The checksum form, PIN, code and option are
    // stored under it before the device itself is appended, so nothing else may be added to
    // o.added in between.
    const std::size_t at = o.added.size();
    // Then the checksum form and a device option, each at most once.
    for (std::size_t i = 2; i < parts.size(); ++i) {
        std::uint32_t pin = 0;
        // Each branch also asks that the part was not given before. A repeat therefore matches
        // none of them and ends in the last branch, whose message says "once each":
        // coin:2:crc16:crc16 is refused there.
        if (parts[i] == "crc16" && !o.crc16Added.count(at)) {
            o.crc16Added.insert(at);
        } else if (parts[i].rfind("pin=", 0) == 0 && !o.addedPin.count(at)) {
            // substr(4) skips "pin=". A minus sign or 4294967296 already fails in ParseNumber,
            // because pin is an unsigned 32-bit number; 0 needs its own test.
            if (!ParseNumber(parts[i].substr(4), pin) || pin == 0)
                return refused("the PIN is not a number 1..4294967295");
            o.addedPin[at] = pin;
        } else if (parts[i].rfind("bnv=", 0) == 0 && !o.addedCode.count(at)) {
            std::string why;
            const auto code = cctalk::EncryptionCode::parse(parts[i].substr(4), &why);
            if (!code) return refused("bnv=CODE: " + why);
            o.addedCode.emplace(at, *code);
        } else if (!parts[i].empty() && parts[i] != "crc16" && DeviceTakesOption(kind, parts[i]) &&
                   !o.addedOption.count(at)) {
            o.addedOption[at] = parts[i];
        } else {
            // The message lists the options of this kind from the table, then the three extras
            // that every kind takes.
            std::vector<std::string> options;
            for (const auto& k : DeviceKindTable())
                if (k.name == kind) options = k.options;
            options.push_back("crc16");
            options.push_back("pin=N");
            options.push_back("bnv=CODE");
            return refused(kind + " takes " + Listed(options, "or") + " once each, not '" + parts[i] + "'");
        }
    }
    // Checked after the loop so that crc16 and bnv=CODE may come in either order.
    if (o.addedCode.count(at) && !o.crc16Added.count(at))
        return refused("bnv=CODE needs crc16: packet encryption is spoken in the CRC-16 form only");
    // Appended last, once every part has passed, so a refused value never adds a device.
    o.added.emplace_back(kind, address);
    return std::nullopt;
}

// The help text: a usage line, what the program is, then one option a line with its description
// from column 22, continued lines indented to match.
class HelpFormatter : public CLI::Formatter {
public:
    // The usage text is printed as given, directly before the description, so it must end with a
    // newline.
    explicit HelpFormatter(std::string usage) : m_usage(std::move(usage)) { column_width(22); }

    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
        std::string text = m_usage + app->get_description() + "\n\n";
        // Options appear in the order they were added to the app. Positional ones are skipped; the
        // usage line has to show them.
        for (const CLI::Option* option : app->get_options())
            if (option->nonpositional()) text += make_option(option, false);
        text += "\ncontrol lines (one answer each, \"ok\" or \"error: REASON\"):\n";
        text += "  ";
        // Each newline in the control syntax is followed by two spaces, which keeps its lines
        // under the indented first one.
        for (const char* c = ControlSyntax(); *c; ++c)
            text += *c == '\n' ? std::string("\n  ") : std::string(1, *c);
        text += "\n";
        return text;
    }
    // Short names come before long ones, as in "-h, --help", whatever order they were declared in.
    std::string make_option_name(const CLI::Option* option, bool) const override {
        std::string names;
        for (const auto& n : option->get_snames()) names += (names.empty() ? "-" : ", -") + n;
        for (const auto& n : option->get_lnames()) names += (names.empty() ? "--" : ", --") + n;
        return names;
    }
    std::string make_option_opts(const CLI::Option* option) const override {
        return option->get_type_name().empty() ? "" : " " + option->get_type_name();
    }
    std::string make_option_desc(const CLI::Option* option) const override {
        return option->get_description();
    }

private:
    std::string m_usage;
};

// Joins the words of a line given without quotes: an argument with a space in it is a line of its
// own, words in a row make one line.
std::vector<std::string> ControlLines(const std::vector<std::string>& args) {
    // With the arguments a, b, "c d", e, f the lines are "a b", "c d" and "e f": the quoted one
    // stands alone and also ends the line before it. joining is true only after a word was pushed,
    // so lines.back() exists when it is used.
    std::vector<std::string> lines;
    bool joining = false;
    for (const auto& a : args) {
        const bool whole = a.find_first_of(" \t") != std::string::npos;
        if (joining && !whole)
            lines.back() += " " + a;
        else
            lines.push_back(a);
        joining = !whole;
    }
    return lines;
}

}  // namespace

// False means an unknown name as well as a missing, unwanted or out-of-range argument; the caller
// supplies the error text. Repeated calls add to the same Faults.
bool ParseFault(const std::string& text, Faults& faults) {
    std::string name = text, arg;
    const bool hasArg = SplitPair(text, ':', name, arg);
    // Any definite answer ends the search, a refusal included; only nullopt goes on to the faults
    // below.
    if (auto parsed = ParseRuleFault(name, hasArg, arg, faults)) return *parsed;
    // "no-echo:1" does not match here, nor anywhere below, and so ends as refused.
    if (name == "no-echo" && !hasArg) {
        faults.noEcho = true;
        return true;
    }
    if (name == "corrupt-echo") {
        // A frame is at most 260 bytes long with its checksum; a position beyond would do nothing.
        faults.corruptEchoAt = 0;
        return !hasArg || (ParseNumber(arg, faults.corruptEchoAt) && faults.corruptEchoAt >= 0 &&
                           faults.corruptEchoAt < 260);
    }
    // The faults from here on need an argument, so a bare name is refused at this point, known or
    // not.
    if (!hasArg) return false;
    std::uint8_t value = 0;
    if (name == "silent") {
        if (!ParseByte(arg, value)) return false;
        faults.silent.insert(value);
        return true;
    }
    if (name == "nak" || name == "busy") {
        // "nak:10@2" splits into header 10 and address 2. With "nak:10" SplitPair finds no '@' and
        // leaves the presets, so the address stays 0.
        std::string header = arg, address = "0";
        SplitPair(arg, '@', header, address);
        Faults::HeaderFault f{0, 0,
                              cctalk::ToByte(name == "nak" ? cctalk::Header::Nak : cctalk::Header::Busy)};
        // Both numbers are checked before the fault is added to the list.
        if (!ParseByte(header, f.header) || !ParseByte(address, f.address)) return false;
        faults.headerFaults.push_back(f);
        return true;
    }
    if (name == "byte-gap" || name == "late") {
        // Parsed into a local first, so a refused time leaves the earlier setting in place. The
        // upper limit also stops "inf", which ParseMs lets through.
        double ms = 0;
        if (!ParseMs(arg, ms) || ms > kMaxMs) return false;
        (name == "late" ? faults.lateMs : faults.byteGapMs) = ms;
        return true;
    }
    // K counts from 1; 0 and negative numbers are refused.
    if (name == "bad-checksum")
        return ParseNumber(arg, faults.badChecksumEvery) && faults.badChecksumEvery > 0;
    if (name == "break") {
        if (!ParseByte(arg, value)) return false;
        faults.brokenHeaders.insert(value);
        return true;
    }
    return false;
}

void AddControlOption(CLI::App& app, Options& o, const std::string& description) {
    AddValueOption(app, "--control", "PATH", description, [&o](const std::string& v) {
        o.control = v;
        return Refused(!v.empty(), "--control", v, "takes the path of a socket");
    });
}

void AddControlCommand(CLI::App& app, Options& o) {
    auto* control = app.add_subcommand("control", "send LINEs to a running bus's control socket");
    control->set_help_flag();
    // A subcommand takes over its parent's setting, and the main app allows extras. ParseOptions
    // asks only the main app for leftovers, so an unknown option here has to be refused by CLI11
    // itself.
    control->allow_extras(false);
    control->callback([&o] { o.controlClient = true; });
    AddControlOption(*control, o, "the bus's control socket");
    AddFlag(*control, "-h,--help", "print the help text and exit", [&o] { o.help = true; });
    // The words are collected and handed over together, which ControlLines needs to see which of
    // them belong to one line.
    control
        ->add_option_function<std::vector<std::string>>(
            "LINE", [&o](const std::vector<std::string>& words) { o.controlLines = ControlLines(words); },
            "a control line")
        ->required();
}

// The value a handler returns: nullopt when ok, otherwise "NAME VALUE: WHY". An empty value is
// shown as '' so that it stays visible. why is built by the caller even when ok is true and is
// then dropped.
std::optional<std::string> Refused(bool ok, const std::string& name, const std::string& value,
                                   const std::string& why) {
    if (ok) return std::nullopt;
    return name + " " + (value.empty() ? "''" : value) + ": " + why;
}

CLI::Option* AddValueOption(CLI::App& app, const std::string& name, const std::string& valueName,
                            const std::string& description, ValueHandler handler) {
    auto* option = app.add_option_function<std::string>(
        name,
        [handler = std::move(handler)](const std::string& value) {
            // A handler only returns its error; throwing is what stops CLI11, so the first refused
            // value ends the parse.
            if (auto error = handler(value)) throw OptionRefused(*error);
        },
        description);
    // The handler runs as soon as its value is read, once for each occurrence. That lets --device,
    // --fault, --remove and --move be repeated and take effect in the order given.
    return option->type_name(valueName)->trigger_on_parse();
}

// set has no way to refuse, so a rule between flags and other options belongs at the end of
// ParseOptions.
CLI::Option* AddFlag(CLI::App& app, const std::string& name, const std::string& description,
                     std::function<void()> set) {
    // Repeating a flag changes nothing, as it never did.
    return app.add_flag_callback(name, std::move(set), description)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

void AddLineOptions(CLI::App& app, Options& o) {
    AddValueOption(app, "--link", "PATH", "symbolic link to the terminal (default " + DefaultLinkPath() + ")",
                   [&o](const std::string& v) {
                       o.link = v;
                       return Refused(!v.empty(), "--link", v, "takes the path of a link");
                   });
    AddValueOption(app, "--port", "DEVICE",
                   "play the devices on a real serial port, the device side of a bus interface that\n"
                   "echoes (no pseudo-terminal, no link, no echo made by the bus)",
                   [&o](const std::string& v) {
                       o.port = v;
                       // The interface on a real port already loops the bytes back; an echo from
                       // the bus would double them.
                       o.line.echo = false;
                       return Refused(!v.empty(), "--port", v, "takes the path of a serial port");
                   });
    AddControlOption(app, o,
                     "control socket, mode 0600 (default beside the link: PATH.control, or\n" +
                         DefaultControlPath(DefaultLinkPath()) + " for the default link)");
    AddValueOption(app, "--baud", "N",
                   "line speed for pacing (default 9600); once given, a host whose port runs at another\n"
                   "rate is noise to the devices",
                   [&o](const std::string& v) {
                       o.line.hostRateMatters = true;
                       // ParseNumber has to come first, because it fills in the rate that
                       // BaudCodeOfRate looks up. A negative code marks an unknown rate.
                       const bool ok =
                           ParseNumber(v, o.line.baud) && serial::BaudCodeOfRate(o.line.baud) >= 0;
                       return Refused(ok, "--baud", v, "the rate is not " + KnownRates());
                   });
    AddFlag(app, "--no-pace", "send everything at once, without response delays",
            [&o] { o.line.paced = false; });
    AddValueOption(app, "--delay", "MS", "response delay of every device (default 2)",
                   [&o](const std::string& v) -> std::optional<std::string> {
                       // Not an AddTimeOption, because here 0 is an ordinary delay and not
                       // "never", and values between 0 and 1 ms are allowed.
                       double ms = 0;
                       if (ParseMs(v, ms) && ms <= kMaxMs) {
                           o.responseDelayMs = ms;
                           return std::nullopt;
                       }
                       return "--delay takes 0 to " + std::to_string(static_cast<long long>(kMaxMs)) +
                              " ms, not '" + v + "'";
                   });
    AddFlag(app, "--quiet", "no frame log", [&o] { o.quiet = true; });
}

void AddDeviceOptions(CLI::App& app, Options& o) {
    std::string kinds;
    for (const auto& k : DeviceKinds()) kinds += (kinds.empty() ? "" : ", ") + k;
    AddValueOption(app, "--device", "KIND:ADDR[:OPTION][:crc16][:pin=N][:bnv=CODE]",
                   "add a device, with :crc16 one that uses the CRC-16 checksum form, with :pin=N one\n"
                   "whose protected commands wait for PIN N (218), with :crc16:bnv=CODE one with packet\n"
                   "encryption under the six-digit CODE;\n"
                   "options: coin:ADDR:inhibited, hopper:ADDR:zeros|serial|simple|des (des: DES command\n"
                   "encryption, no dispense without the maker's key); the same address twice\n"
                   "makes both answer at once, merged as on the wire;\nkinds: " +
                       kinds,
                   [&o](const std::string& v) { return ParseDevice(v, o); });
    AddFlag(app, "--only", "no default devices, only those added", [&o] { o.only = true; });
    AddValueOption(app, "--profile", "FILE",
                   "the devices of a YAML bus profile in place of the default bus (--device adds to\n"
                   "them); the file is checked whole before the bus starts",
                   [&o](const std::string& v) -> std::optional<std::string> {
                       // The file is read during the parse, so a bad profile ends it just as a bad
                       // option does. A second --profile replaces the first.
                       o.profile = ReadProfile(v, o.profileError);
                       if (!o.profile) return o.profileError;
                       return std::nullopt;
                   });
    AddValueOption(app, "--remove", "ADDR", "remove the devices at an address", [&o](const std::string& v) {
        std::uint8_t address = 0;
        const bool ok = ParseByte(v, address);
        o.removed.push_back(address);
        return Refused(ok, "--remove", v, AddressRange(v, 0));
    });
    AddValueOption(app, "--move", "FROM:TO", "move a device to another address", [&o](const std::string& v) {
        std::string left, right;
        std::uint8_t from = 0, to = 0;
        if (!SplitPair(v, ':', left, right)) return Refused(false, "--move", v, "takes FROM:TO");
        if (!ParseByte(left, from)) return Refused(false, "--move", v, AddressRange(left, 0));
        // FROM may be any byte, since it only names what to move, but TO must be an address a
        // device can have: 3:1 is refused with "address 1 is not 2..255".
        if (!ParseByte(right, to, 2)) return Refused(false, "--move", v, AddressRange(right, 2));
        o.moved.emplace_back(from, to);
        // Spelled out because the lambda's return type is deduced, and std::nullopt would not
        // match the type the other returns give.
        return std::optional<std::string>();
    });
}

void AddFaultOptions(CLI::App& app, Options& o) {
    AddValueOption(app, "--fault", "FAULT",
                   "no-echo | corrupt-echo[:POS] | silent:ADDR | nak:HDR[@ADDR] |\n"
                   "busy:HDR[@ADDR] | bad-checksum:K (every k-th reply) | break:HDR |\n"
                   "byte-gap:MS (between an answer's bytes) | late:MS (before every answer) |\n"
                   "nak-unknown (NAK unrecognised headers) | answer-bad-checksum |\n"
                   "answer-other-address (the last device answers frames to empty addresses) |\n"
                   "no-resync (keep a half frame across a long gap) | short-reply:HDR (one data\n"
                   "byte short) | after-reset:MS (silent for MS after header 1) |\n"
                   "counter-after-reset:N (event counter N, not 0, after a reset) | silent-header:HDR",
                   [&o](const std::string& v) {
                       // Faults add up over repeated options: silent:2 and silent:3 both hold,
                       // while a single setting such as late:MS keeps the last value.
                       return Refused(ParseFault(v, o.faults), "--fault", v,
                                      "takes no-echo, corrupt-echo[:0..259], silent:ADDR, nak:HDR[@ADDR], "
                                      "busy:HDR[@ADDR], bad-checksum:K, break:HDR, byte-gap:MS, late:MS, "
                                      "nak-unknown, answer-bad-checksum, answer-other-address, no-resync, "
                                      "short-reply:HDR, after-reset:MS, counter-after-reset:0..255 or "
                                      "silent-header:HDR");
                   });
}

void AddDeviceTimeOptions(CLI::App& app, Options& o) {
    // The one time in this group that cannot be 0; for the other four 0 means none or for ever.
    AddTimeOption(app, "--coin-ms", false, kMinMs, o.devices.hopperCoinMs,
                  "hopper: time per coin paid out (default 200)");
    AddTimeOption(app, "--credit-ms", true, kMinMs, o.devices.coinCreditMs,
                  "coin acceptor: time between coins, 0 for none (default 2500)");
    AddTimeOption(app, "--bill-ms", true, kMinMs, o.devices.billCreditMs,
                  "bill validator: time between bills, 0 for none (default 7000)");
    AddTimeOption(app, "--escrow-ms", true, kMinMs, o.devices.escrowMs,
                  "bill validator: time a bill waits in escrow, 0 for ever (default 30000)");
    AddTimeOption(app, "--key-ms", true, kMinMs, o.devices.keyIntervalMs,
                  "key panel: time between key events, 0 for none (default 1500)");
    AddValueOption(app, "--keys", "C,C,...",
                   "key panel: play these event codes in a loop instead of random keys",
                   [&o](const std::string& v) {
                       return Refused(ParseCodes(v, o.devices.keyScript), "--keys", v,
                                      "takes codes 0..255 between commas");
                   });
    AddValueOption(app, "--seed", "N", "seed of every random choice (default 1)", [&o](const std::string& v) {
        // ParseNumber refuses a number that does not fit the type of o.seed, so no separate range
        // check is needed.
        return Refused(ParseNumber(v, o.seed), "--seed", v, "takes a whole number 0..4294967295");
    });
}

void AddControllerOptions(CLI::App& app, Options& o) {
    AddValueOption(app, "--master", "ADDR", "play the machine's controller, simple-polling ADDR for the host",
                   [&o](const std::string& v) {
                       std::uint8_t address = 0;
                       const bool ok = ParseByte(v, address, 2);
                       o.masterPoll = address;
                       return Refused(ok, "--master", v, AddressRange(v, 2));
                   });
    AddTimeOption(app, "--interval", false, kMinMs, o.masterIntervalMs,
                  "master and traffic mode: time between frames (default 250)");
    AddFlag(app, "--traffic", "play a busy machine's controller and log the line decoded",
            [&o] { o.traffic = true; });
}

void AddReplayOptions(CLI::App& app, Options& o) {
    AddValueOption(app, "--replay", "FILE", "play the devices of a capture in place of the simulated ones",
                   [&o](const std::string& v) {
                       // Only the path is kept here; a file that cannot be read is not noticed
                       // during the parse.
                       o.replay = v;
                       return Refused(!v.empty(), "--replay", v, "takes a capture file");
                   });
    AddFlag(app, "--loop", "replay: after a request's last recorded answer, start again",
            [&o] { o.loop = true; });
}

// Both only set a flag, and the parse goes on, so a wrong option beside --help is still reported
// as an error.
void AddProgramOptions(CLI::App& app, Options& o) {
    AddFlag(app, "--version", "print the version and exit", [&o] { o.version = true; });
    AddFlag(app, "-h,--help", "print this text and exit", [&o] { o.help = true; });
}

// The order of the Add calls is the order of the help text, because HelpFormatter walks the
// options as they were added.
void DescribeCommandLine(CLI::App& app, Options& o) {
    app.description("A pseudo-terminal that behaves like a ccTalk bus with simulated devices.");
    app.formatter(
        std::make_shared<HelpFormatter>("Usage: cctalk-vbus [options]\n"
                                        "       cctalk-vbus control [--control PATH] LINE...\n"));
    // The program's own -h/--help; anything not understood is reported in its own words.
    app.set_help_flag();
    // Unknown words are gathered instead of thrown, for ParseOptions to report the first of them.
    // AddControlCommand undoes this for its subcommand.
    app.allow_extras();
    AddLineOptions(app, o);
    AddDeviceOptions(app, o);
    AddFaultOptions(app, o);
    AddDeviceTimeOptions(app, o);
    AddControllerOptions(app, o);
    AddReplayOptions(app, o);
    AddProgramOptions(app, o);
    AddControlCommand(app, o);
}

// Returns nullopt on success. After an error o may be partly filled in, since the handlers before
// the failing one have already written to it.
std::optional<std::string> ParseOptions(const std::vector<std::string>& args, Options& o) {
    CLI::App app("", "cctalk-vbus");
    DescribeCommandLine(app, o);
    try {
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const OptionRefused& e) {
        // The catch clauses run from the derived types to the base; CLI::ParseError placed first
        // would take all three kinds.
        return std::string(e.what());
    } catch (const CLI::ArgumentMismatch& e) {
        // "NAME: ..." when an option's value is missing.
        const std::string text = e.what();
        // Only the option's name before the colon is kept, so a missing path gives "missing value
        // for --link". A text of another shape is passed on as it is.
        const auto colon = text.find(':');
        if (text.rfind("--", 0) == 0 && colon != std::string::npos)
            return "missing value for " + text.substr(0, colon);
        return text;
    } catch (const CLI::ParseError& e) {
        return std::string(e.what());
    }
    if (const auto extra = app.remaining(); !extra.empty()) return "unknown option '" + extra.front() + "'";
    // These two checks wait for the end of the parse because the options may come in any order:
    // --loop before --replay FILE is fine.
    if (o.traffic && o.masterPoll) return "--traffic and --master both play the controller; give one";
    if (o.loop && o.replay.empty()) return "--loop belongs to --replay FILE";
    return std::nullopt;
}

std::string Usage() {
    // No arguments are parsed here, so no handler runs and o only gives the handlers something to
    // refer to.
    Options o;
    CLI::App app("", "cctalk-vbus");
    DescribeCommandLine(app, o);
    return app.help();
}

}  // namespace vbus
