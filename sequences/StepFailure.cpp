#include "sequences/StepFailure.h"

namespace sequences {

void Refused(devices::Outcome outcome, const std::string& expected, StepResult& result, const char* noReply) {
    if (outcome == devices::Outcome::LineFault) {
        result.outcome = Outcome::Error;
        result.message = "the link failed: no echo of the request from the bus interface";
        return;
    }
    result.outcome = Outcome::Failed;
    result.expected = expected;
    result.got = noReply && outcome == devices::Outcome::NoReply ? std::string(noReply)
                                                                 : std::string(devices::OutcomeText(outcome));
}

void Mismatch(const std::string& expected, const std::string& got, StepResult& result) {
    result.outcome = Outcome::Failed;
    result.expected = expected;
    result.got = got;
}

}  // namespace sequences
