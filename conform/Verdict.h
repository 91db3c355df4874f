#pragma once

#include <string>

namespace conform {

// pass, fail, warn (a "should" not met), unsupported (an optional group the device does not offer),
// skipped (the rule needs something that is not there).
enum class Verdict { Pass, Fail, Warn, Unsupported, Skipped };
const char* VerdictName(Verdict verdict);

// What one check found.
struct Outcome {
    Verdict verdict = Verdict::Skipped;
    std::string detail;
};

inline Outcome Pass(std::string detail) {
    return {Verdict::Pass, std::move(detail)};
}
inline Outcome Fail(std::string detail) {
    return {Verdict::Fail, std::move(detail)};
}
inline Outcome Warn(std::string detail) {
    return {Verdict::Warn, std::move(detail)};
}
inline Outcome Unsupported(std::string detail) {
    return {Verdict::Unsupported, std::move(detail)};
}
inline Outcome Skipped(std::string detail) {
    return {Verdict::Skipped, std::move(detail)};
}

}  // namespace conform
