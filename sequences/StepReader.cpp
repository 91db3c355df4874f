#include "sequences/StepReader.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace sequences {

namespace {

const std::vector<std::string> kKinds = {"send",    "wait",     "repeat",    "prompt",  "ask",
                                         "control", "info",     "selfcheck", "inhibit", "credits",
                                         "bills",   "payout",   "address",   "sorter",  "teach",
                                         "coin_id", "counters", "pin",       "baud",    "storage"};
// Kinds whose reply an expect checks.
const std::vector<std::string> kExpecting = {"send",   "info",  "selfcheck", "credits", "bills",  "payout",
                                             "sorter", "teach", "counters",  "baud",    "storage"};
const std::vector<std::string> kService = {"address",  "sorter", "teach", "coin_id",
                                           "counters", "pin",    "baud",  "storage"};
const std::vector<std::string> kCommon = {"name", "timeout_ms", "retries", "continue"};

std::vector<std::string> With(std::vector<std::string> keys, const std::vector<std::string>& more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

}  // namespace

std::vector<Step> StepReader::list(const YAML::Node& node, int repeatDepth) {
    if (!node.IsSequence() || node.size() == 0)
        Fail(node, "steps must be a list of steps, not " + Describe(node));
    std::vector<Step> steps;
    for (const YAML::Node& item : node) steps.push_back(step(item, repeatDepth));
    return steps;
}

Step StepReader::step(const YAML::Node& node, int repeatDepth) {
    // Aliases can repeat a list many times over; counting each step read keeps the model bounded.
    if (++m_sequence.stepCount > kMaxSteps)
        Fail(node, "the file has more than " + std::to_string(kMaxSteps) + " steps (aliases included)");
    if (!node.IsMap())
        Fail(node, "a step must be a map such as {send: ...} or {wait: 100}, not " + Describe(node));
    Step step;
    step.at = At(node);
    std::string kind;
    for (auto it = node.begin(); it != node.end(); ++it) {
        if (!it->first.IsScalar()) continue;  // checkKeys names it below
        const std::string& key = it->first.Scalar();
        if (std::find(kKinds.begin(), kKinds.end(), key) == kKinds.end()) continue;
        if (key == kind) Fail(it->first, "'" + key + "' is given twice in a step");
        if (!kind.empty())
            Fail(it->first, "a step does one thing: '" + kind + "' and '" + key + "' together");
        kind = key;
    }
    if (kind.empty()) {
        if (node["expect"])
            Fail(node["expect"], "expect needs a send step to check (no 'send' in this step)");
        if (node["save"])
            Fail(node["save"], "save needs a send step whose reply it keeps (no 'send' in this step)");
        Fail(node,
             "a step needs one of send, wait, repeat, prompt, ask, control, info, selfcheck, inhibit, "
             "credits, "
             "bills, payout, address, sorter, teach, coin_id, counters, pin, baud, storage");
    }
    std::vector<std::string> keys = With(kCommon, {kind});
    if (std::find(kExpecting.begin(), kExpecting.end(), kind) != kExpecting.end()) keys.push_back("expect");
    if (kind == "send") keys.push_back("save");
    m_values.checkKeys(node, keys, "a " + kind + " step");
    if (const YAML::Node name = node["name"]) step.name = m_values.text(name, "name");
    if (const YAML::Node timeout = node["timeout_ms"])
        step.timeoutMs = static_cast<int>(m_values.number(timeout, "timeout_ms", 1, 60000));
    if (const YAML::Node retries = node["retries"])
        step.retries = static_cast<int>(m_values.number(retries, "retries", 0, 100));
    if (const YAML::Node cont = node["continue"]) step.continueOnFailure = m_values.boolean(cont, "continue");

    const YAML::Node body = node[kind];
    if (kind == "send") {
        step.kind = Step::Kind::Send;
        send(body, step);
        if (const YAML::Node expect = node["expect"]) this->expect(expect, step);
        if (const YAML::Node save = node["save"]) {
            step.save = m_values.text(save, "save");
            bool valid = !step.save.empty() && !std::isdigit(static_cast<unsigned char>(step.save[0]));
            for (char c : step.save)
                valid = valid && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
            if (!valid)
                Fail(save, "save needs a variable name (letters, digits and _), not '" + step.save + "'");
            if (m_values.vars.count(step.save))
                Fail(save, "save: '" + step.save + "' is already a variable of the file or the command line");
            m_values.saves.insert(step.save);
        }
    } else if (kind == "wait") {
        step.kind = Step::Kind::Wait;
        step.waitMs = static_cast<int>(m_values.number(body, "wait", 0, 3'600'000));
    } else if (kind == "repeat") {
        step.kind = Step::Kind::Repeat;
        if (repeatDepth >= kMaxRepeatDepth)
            Fail(node, "repeat nested more than " + std::to_string(kMaxRepeatDepth) + " deep");
        m_values.checkKeys(body, {"times", "steps"}, "repeat");
        if (!body["times"]) Fail(body, "repeat needs times");
        step.times = m_values.number(body["times"], "times", 1, kMaxRepeatTimes);
        if (!body["steps"]) Fail(body, "repeat needs steps");
        step.steps = list(body["steps"], repeatDepth + 1);
    } else if (std::find(kService.begin(), kService.end(), kind) != kService.end()) {
        service(kind, body, node["expect"], step);
    } else if (kind != "prompt" && kind != "ask" && kind != "control") {
        device(kind, body, node["expect"], step);
    } else {
        step.kind = kind == "prompt" ? Step::Kind::Prompt
                    : kind == "ask"  ? Step::Kind::Ask
                                     : Step::Kind::Control;
        bool saved = false;
        step.text = m_values.text(body, kind, &saved);
        if (step.text.empty() && step.kind != Step::Kind::Prompt) Fail(body, kind + " needs a text");
        if (step.kind == Step::Kind::Ask && !m_sequence.firstAsk) m_sequence.firstAsk = step.at;
        if (step.kind == Step::Kind::Control) {
            if (!m_sequence.firstControl) m_sequence.firstControl = step.at;
            if (step.text.find('\n') != std::string::npos) Fail(body, "a control line is one line");
        }
    }
    return step;
}

void StepReader::send(const YAML::Node& node, Step& step) {
    m_values.checkKeys(node, {"address", "header", "data"}, "send");
    if (!node["address"]) Fail(node, "send needs an address");
    if (!node["header"]) Fail(node, "send needs a header");
    step.address = static_cast<std::uint8_t>(m_values.number(node["address"], "address", 0, 255));
    step.header = static_cast<std::uint8_t>(m_values.number(node["header"], "header", 0, 255));
    if (const YAML::Node data = node["data"]) {
        const BytePattern bytes = this->bytes(data, "data", false, &step.dataTemplate);
        step.data.assign(bytes.begin(), bytes.end());
    }
}

void StepReader::expect(const YAML::Node& node, Step& step) {
    m_values.checkKeys(node, {"status", "data", "text", "length", "max_ms"}, "expect");
    Expect& expect = step.expect;
    if (const YAML::Node status = node["status"]) {
        const std::string value = m_values.text(status, "status");
        static const std::pair<const char*, Expect::Status> kStatuses[] = {
            {"ack", Expect::Status::Ack},   {"nak", Expect::Status::Nak},
            {"busy", Expect::Status::Busy}, {"timeout", Expect::Status::Timeout},
            {"any", Expect::Status::Any},
        };
        bool known = false;
        for (const auto& [word, meaning] : kStatuses)
            if (value == word) {
                expect.status = meaning;
                known = true;
            }
        if (!known) Fail(status, "status must be ack, nak, busy, timeout or any, not '" + value + "'");
    }
    if (const YAML::Node data = node["data"]) {
        expect.data = bytes(data, "expect data", true, &expect.dataTemplate);
        if (!expect.dataTemplate.empty()) expect.data.reset();
    }
    if (const YAML::Node text = node["text"]) {
        bool saved = false;
        const std::string value = m_values.text(text, "expect text", &saved);
        if (value.size() > 255) Fail(text, "expect text is longer than a reply's 255 data bytes");
        (saved ? expect.textTemplate : expect.text.emplace()) = value;
    }
    if (const YAML::Node length = node["length"])
        expect.length = static_cast<int>(m_values.number(length, "length", 0, 255));
    if (const YAML::Node maxMs = node["max_ms"])
        expect.maxMs = static_cast<double>(m_values.number(maxMs, "max_ms", 1, 600000));
}

BytePattern StepReader::bytes(const YAML::Node& node, const std::string& what, bool wildcards,
                              std::string* templ) {
    BytePattern bytes;
    if (node.IsSequence()) {
        for (const YAML::Node& item : node) {
            if (bytes.size() == 255) Fail(item, what + " holds more than the 255 bytes a frame carries");
            bytes.push_back(static_cast<int>(m_values.number(item, what + " byte", 0, 255)));
        }
        return bytes;
    }
    if (!node.IsScalar())
        Fail(node,
             what + " must be a list of numbers or a hex string such as \"0F 00\", not " + Describe(node));
    bool saved = false;
    const std::string text = m_values.text(node, what, &saved);
    if (saved) {
        *templ = text;  // read when the step runs, with the saved reply in it
        return bytes;
    }
    std::string reason;
    if (!ParseBytes(text, wildcards, bytes, reason)) Fail(node, what + ": " + reason);
    if (bytes.size() > 255) Fail(node, what + " holds more than the 255 bytes a frame carries");
    return bytes;
}

}  // namespace sequences
