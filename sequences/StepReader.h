#pragma once

// The reader's inner parts, shared by the file's top level and its steps.
#include <yaml-cpp/yaml.h>

#include <set>
#include <string>
#include <vector>

#include "sequences/SequenceReader.h"

namespace sequences {

// Thrown inside the reader; the first one ends the reading with its position and text.
struct ReadFailure {
    Position at;
    std::string message;
};

Position At(const YAML::Node& node);
[[noreturn]] void Fail(const YAML::Node& node, const std::string& message);
// "a map", "a list", "'TEXT'": what a node is, for messages.
std::string Describe(const YAML::Node& node);

// Reads typed values from nodes, with variables put in.
struct NodeReader {
    Vars vars;
    std::set<std::string> saves;  // names saved by the steps read so far

    // The map has only these keys, each once; where names the map in the message.
    void checkKeys(const YAML::Node& map, const std::vector<std::string>& allowed,
                   const std::string& where) const;
    // A scalar with its variables put in. A saved reply may only be used where usesSaved is given;
    // it is then left as written and *usesSaved set.
    std::string text(const YAML::Node& node, const std::string& what, bool* usesSaved = nullptr) const;
    // Decimal or 0x-hex, within min..max.
    long number(const YAML::Node& node, const std::string& what, long min, long max) const;
    bool boolean(const YAML::Node& node, const std::string& what) const;
};

// Reads step lists into the sequence's model, counting them against kMaxSteps.
class StepReader {
public:
    StepReader(NodeReader& values, Sequence& sequence) : m_values(values), m_sequence(sequence) {}
    std::vector<Step> list(const YAML::Node& node, int depth);

private:
    Step step(const YAML::Node& node, int depth);
    void send(const YAML::Node& node, Step& step);
    void expect(const YAML::Node& node, Step& step);
    // info, selfcheck, inhibit, credits, bills, payout; expect may be undefined.
    void device(const std::string& kind, const YAML::Node& body, const YAML::Node& expect, Step& step);
    // address, sorter, teach, coin_id, counters, pin, baud, storage; expect may be undefined.
    void service(const std::string& kind, const YAML::Node& body, const YAML::Node& expect, Step& step);
    std::vector<int> channels(const YAML::Node& node, const std::string& what);
    BytePattern bytes(const YAML::Node& node, const std::string& what, bool wildcards, std::string* templ);

    NodeReader& m_values;
    Sequence& m_sequence;
};

}  // namespace sequences
