#include "sequences/SequenceReader.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "sequences/StepReader.h"

namespace sequences {

std::string FileError::text() const {
    std::string line = file;
    if (at.line > 0) line += ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
    return line + ": " + message;
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

bool ParseBytes(const std::string& text, bool wildcards, BytePattern& bytes, std::string& reason) {
    bytes.clear();
    if (text.rfind("ascii:", 0) == 0) {
        for (std::size_t i = 6; i < text.size(); ++i) bytes.push_back(static_cast<unsigned char>(text[i]));
        return true;
    }
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        if (word.size() % 2 != 0) {
            reason = "'" + word + "' is not whole bytes (two hex digits each)";
            return false;
        }
        for (std::size_t i = 0; i < word.size(); i += 2) {
            if (word[i] == '?' && word[i + 1] == '?' && wildcards) {
                bytes.push_back(-1);
                continue;
            }
            const int high = HexDigit(word[i]), low = HexDigit(word[i + 1]);
            if (high < 0 || low < 0) {
                reason = "'" + word.substr(i, 2) + "' is not a hex byte" + (wildcards ? " or ??" : "");
                return false;
            }
            bytes.push_back(high * 16 + low);
        }
    }
    return true;
}

namespace {

// Walks ${NAME} references: known(name, out) appends a value and says whether the name is known.
bool Expand(const std::string& text, const std::function<bool(const std::string&, std::string&)>& known,
            std::string& out, std::string& reason) {
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = text.find("${", i);
        if (start == std::string::npos) {
            out.append(text, i, std::string::npos);
            break;
        }
        out.append(text, i, start - i);
        const std::size_t end = text.find('}', start + 2);
        if (end == std::string::npos) {
            reason = "'${' without its closing '}'";
            return false;
        }
        const std::string name = text.substr(start + 2, end - start - 2);
        if (!known(name, out)) {
            reason = "unknown variable '" + name + "'";
            return false;
        }
        if (out.size() > kMaxValueChars) {
            reason =
                "the value grows over " + std::to_string(kMaxValueChars) + " characters with its variables";
            return false;
        }
        i = end + 1;
    }
    return true;
}

}  // namespace

bool Substitute(const std::string& text, const Vars& vars, bool keepUnknown, std::string& out,
                std::string& reason) {
    return Expand(
        text,
        [&](const std::string& name, std::string& into) {
            if (const auto it = vars.find(name); it != vars.end()) {
                into += it->second;
                return true;
            }
            if (!keepUnknown) return false;
            into += "${" + name + "}";
            return true;
        },
        out, reason);
}

Position At(const YAML::Node& node) {
    const YAML::Mark mark = node.Mark();
    if (mark.is_null()) return {};
    return {mark.line + 1, mark.column + 1};
}

void Fail(const YAML::Node& node, const std::string& message) {
    throw ReadFailure{At(node), message};
}

std::string Describe(const YAML::Node& node) {
    switch (node.Type()) {
        case YAML::NodeType::Map:
            return "a map";
        case YAML::NodeType::Sequence:
            return "a list";
        case YAML::NodeType::Scalar:
            return "'" + node.Scalar() + "'";
        default:
            return "nothing";
    }
}

void NodeReader::checkKeys(const YAML::Node& map, const std::vector<std::string>& allowed,
                           const std::string& where) const {
    if (!map.IsMap()) Fail(map, where + " must be a map, not " + Describe(map));
    std::set<std::string> seen;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!it->first.IsScalar()) Fail(it->first, "a key in " + where + " must be a word");
        const std::string& key = it->first.Scalar();
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
            std::string list;
            for (const auto& name : allowed) list += (list.empty() ? "" : ", ") + name;
            Fail(it->first, "unknown key '" + key + "' in " + where + " (known: " + list + ")");
        }
        if (!seen.insert(key).second) Fail(it->first, "'" + key + "' is given twice in " + where);
    }
}

std::string NodeReader::text(const YAML::Node& node, const std::string& what, bool* usesSaved) const {
    if (!node.IsScalar()) Fail(node, what + " must be a single value, not " + Describe(node));
    std::string out, reason;
    bool saved = false;
    const bool ok = Expand(
        node.Scalar(),
        [&](const std::string& name, std::string& into) {
            if (const auto it = vars.find(name); it != vars.end()) {
                into += it->second;
                return true;
            }
            if (saves.count(name) == 0) return false;
            saved = true;
            into += "${" + name + "}";
            return true;
        },
        out, reason);
    if (!ok) Fail(node, what + ": " + reason);
    if (saved && !usesSaved)
        Fail(node, what + " cannot use a saved reply (only data, text, prompt, ask and control lines can)");
    if (usesSaved) *usesSaved = saved;
    return out;
}

long NodeReader::number(const YAML::Node& node, const std::string& what, long min, long max) const {
    const std::string value = text(node, what);
    long result = 0;
    bool ok = !value.empty() && value.size() <= 12;
    const bool hex = value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
    for (std::size_t i = hex ? 2 : 0; ok && i < value.size(); ++i) {
        const int digit = hex                                                  ? HexDigit(value[i])
                          : std::isdigit(static_cast<unsigned char>(value[i])) ? value[i] - '0'
                                                                               : -1;
        ok = digit >= 0;
        result = result * (hex ? 16 : 10) + digit;
    }
    if (!ok || result < min || result > max)
        Fail(node, what + " must be a number from " + std::to_string(min) + " to " + std::to_string(max) +
                       ", not '" + value + "'");
    return result;
}

bool NodeReader::boolean(const YAML::Node& node, const std::string& what) const {
    const std::string value = text(node, what);
    if (value == "true") return true;
    if (value == "false") return false;
    Fail(node, what + " must be true or false, not '" + value + "'");
    return false;
}

namespace {

bool IsName(const std::string& name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

}  // namespace

ReadResult ReadSequenceText(const std::string& text, const std::string& fileName, const Vars& commandVars) {
    ReadResult result;
    result.error.file = fileName;
    if (text.size() > kMaxFileBytes) {
        result.error.message = "the file is over " + std::to_string(kMaxFileBytes) + " bytes";
        return result;
    }
    try {
        const YAML::Node root = YAML::Load(text);
        Sequence sequence;
        sequence.file = fileName;
        NodeReader reader;
        if (!root.IsMap())
            Fail(root, "the file must be a map with 'name' and 'tests', not " + Describe(root));
        reader.checkKeys(
            root, {"name", "port", "baud", "checksum", "bnv", "vars", "stop_on_failure", "control", "tests"},
            "the file");
        if (const YAML::Node vars = root["vars"]) {
            if (!vars.IsMap()) Fail(vars, "vars must be a map of NAME: VALUE, not " + Describe(vars));
            for (auto it = vars.begin(); it != vars.end(); ++it) {
                const std::string name = it->first.IsScalar() ? it->first.Scalar() : "";
                if (!IsName(name)) Fail(it->first, "a variable name is letters, digits and _");
                if (!it->second.IsScalar())
                    Fail(it->second, "variable '" + name + "' must be a single value");
                reader.vars[name] = it->second.Scalar();
            }
        }
        for (const auto& [name, value] : commandVars) reader.vars[name] = value;
        sequence.vars = reader.vars;
        sequence.name = root["name"] ? reader.text(root["name"], "name") : fileName;
        if (const YAML::Node port = root["port"]) sequence.port = reader.text(port, "port");
        if (const YAML::Node baud = root["baud"]) {
            const long rate = reader.number(baud, "baud", 110, 115200);
            static constexpr long kRates[] = {110, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
            if (std::find(std::begin(kRates), std::end(kRates), rate) == std::end(kRates))
                Fail(baud,
                     "baud must be one of 110, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200");
            sequence.baud = static_cast<int>(rate);
        }
        if (const YAML::Node checksum = root["checksum"]) {
            const std::string form = reader.text(checksum, "checksum");
            if (form != "8bit" && form != "crc16")
                Fail(checksum, "checksum must be 8bit or crc16, not '" + form + "'");
            sequence.checksum = form == "crc16" ? cctalk::ChecksumForm::Crc16 : cctalk::ChecksumForm::Sum8;
        }
        if (const YAML::Node control = root["control"]) sequence.control = reader.text(control, "control");
        if (const YAML::Node bnv = root["bnv"]) {
            if (!bnv.IsMap()) Fail(bnv, "bnv must be a map of ADDRESS: CODE, not " + Describe(bnv));
            for (auto it = bnv.begin(); it != bnv.end(); ++it) {
                const auto address =
                    static_cast<std::uint8_t>(reader.number(it->first, "a bnv address", 1, 255));
                std::string why;
                // The code is never quoted back: it may be a real one mistyped.
                const auto code = cctalk::EncryptionCode::parse(reader.text(it->second, "bnv"), &why);
                if (!code) Fail(it->second, "bnv of address " + std::to_string(address) + ": " + why);
                sequence.codes.insert_or_assign(address, *code);
            }
        }
        if (const YAML::Node stop = root["stop_on_failure"])
            sequence.stopOnFailure = reader.boolean(stop, "stop_on_failure");
        const YAML::Node tests = root["tests"];
        if (!tests) Fail(root, "the file has no 'tests'");
        if (!tests.IsSequence() || tests.size() == 0)
            Fail(tests, "tests must be a list of test cases, not " + Describe(tests));
        StepReader steps(reader, sequence);
        for (const YAML::Node& test : tests) {
            reader.checkKeys(test, {"name", "steps"}, "a test case");
            TestCase testCase;
            testCase.at = At(test);
            if (!test["name"]) Fail(test, "a test case needs a name");
            testCase.name = reader.text(test["name"], "name");
            if (!test["steps"]) Fail(test, "test case '" + testCase.name + "' has no steps");
            testCase.steps = steps.list(test["steps"], 0);
            sequence.tests.push_back(std::move(testCase));
        }
        result.sequence = std::move(sequence);
    } catch (const ReadFailure& failure) {
        result.error.at = failure.at;
        result.error.message = failure.message;
    } catch (const YAML::Exception& error) {
        if (!error.mark.is_null()) result.error.at = {error.mark.line + 1, error.mark.column + 1};
        result.error.message = "not valid YAML: " + error.msg;
    }
    return result;
}

std::optional<FileError> CheckNeeds(const Sequence& sequence, const RunNeeds& has) {
    if (sequence.firstControl && !has.controlSocket)
        return FileError{sequence.file, *sequence.firstControl,
                         "control steps need the virtual bus's control socket: give --control SOCKET or the "
                         "file's control key"};
    if (sequence.firstAsk && !has.canAsk)
        return FileError{sequence.file, *sequence.firstAsk,
                         "ask steps need an operator at a terminal; give --assume yes or no"};
    return std::nullopt;
}

ReadResult ReadSequenceFile(const std::string& path, const Vars& commandVars) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ReadResult result;
        result.error = {path, {}, "cannot read the file"};
        return result;
    }
    // One byte more than allowed is enough to refuse the file without reading all of it.
    std::string text(kMaxFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return ReadSequenceText(text, path, commandVars);
}

}  // namespace sequences
