#pragma once

#include <functional>
#include <string>
#include <vector>

#include "conform/Session.h"
#include "conform/Verdict.h"

namespace conform {

// One rule of the standard that can be checked from the bus: a stable id, what it says in one line,
// where the standard says it, the kinds of device it applies to, and its check. A rule that waits on
// purpose (for silence, a collecting window, a restart) says so, so its time is not counted against
// the suite's speed.
struct Rule {
    std::string id;
    std::string statement;
    std::string source;
    unsigned kinds = kEveryKind;
    std::function<Outcome(Session&)> check;
    bool waits = false;
};

// Every rule, in the order the suite runs them.
const std::vector<Rule>& Rules();
const Rule* FindRule(const std::string& id);

}  // namespace conform
