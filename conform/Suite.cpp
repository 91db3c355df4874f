#include "conform/Suite.h"

#include <algorithm>

namespace conform {

namespace {

using cctalk::ChecksumForm;

std::optional<std::string> Text(Session& s, std::uint8_t header) {
    const Reply& r = s.ask(header);
    if (!r.ack()) return std::nullopt;
    return std::string(r.data.begin(), r.data.end());
}

std::optional<std::string> Serial(Session& s) {
    const Reply& r = s.ask(242);
    if (!r.ack() || r.data.empty() || r.data.size() > 4) return std::nullopt;
    unsigned long value = 0;
    for (std::size_t i = r.data.size(); i-- > 0;) value = value << 8 | r.data[i];
    return std::to_string(value);
}

// Whether anything at all comes back from the address: a simple poll in the session's form, then
// in the other, which the session then keeps when only it gets a sound reply.
bool Answers(Session& s) {
    bool anything = false;
    const ChecksumForm first = s.form();
    for (ChecksumForm form :
         {first, first == ChecksumForm::Sum8 ? ChecksumForm::Crc16 : ChecksumForm::Sum8}) {
        for (int attempt = 0; attempt < 3 && !s.lineGone(); ++attempt) {
            const Reply r = s.requestTo(s.address(), 254, {}, form, 500);
            if (r.framed()) {
                s.setForm(form);
                return true;
            }
            anything = anything || !r.exchange.reply.empty();
        }
    }
    return anything;
}

bool Selected(const SuiteSettings& settings, const std::string& id) {
    return settings.rules.empty() ||
           std::find(settings.rules.begin(), settings.rules.end(), id) != settings.rules.end();
}

}  // namespace

int SuiteReport::count(Verdict verdict) const {
    return static_cast<int>(std::count_if(results.begin(), results.end(),
                                          [verdict](const RuleResult& r) { return r.verdict == verdict; }));
}

int SuiteReport::exitCode() const {
    if (interrupted) return 130;
    return answered && !lineGone && count(Verdict::Fail) == 0 ? 0 : 1;
}

std::vector<std::string> UnknownRuleIds(const std::vector<std::string>& wanted) {
    std::vector<std::string> unknown;
    for (const std::string& id : wanted)
        if (!FindRule(id)) unknown.push_back(id);
    return unknown;
}

SuiteReport RunSuite(Session& s, const SuiteSettings& settings,
                     const std::function<void(const RuleResult&)>& onRule) {
    SuiteReport report;
    const double start = s.nowMs();
    report.device.address = s.address();
    report.answered = Answers(s);
    if (report.answered) {
        report.device.category = Text(s, 245);
        report.device.manufacturer = Text(s, 246);
        report.device.product = Text(s, 244);
        report.device.serial = Serial(s);
        const Kind said = report.device.category ? KindOfCategory(*report.device.category) : kOther;
        report.kind = said != kOther ? said : settings.category.value_or(kOther);
        s.setKind(report.kind);
        s.saveSettings();
    }
    for (const Rule& rule : Rules()) {
        const bool applies = (rule.kinds & report.kind) != 0;
        if (!Selected(settings, rule.id) || (settings.rules.empty() && !applies)) continue;
        RuleResult result{rule.id, rule.statement, rule.source, Verdict::Skipped, {}, 0, 0, rule.waits};
        const double ruleStart = s.nowMs(), wireStart = s.wireMs();
        report.interrupted = report.interrupted || (settings.stop && settings.stop());
        if (report.interrupted) {
            result.detail = "interrupted";
        } else if (!report.answered) {
            result.detail = "address " + std::to_string(s.address()) + " does not answer";
        } else if (s.lineGone()) {
            result.detail = "the port closed";
        } else if (!applies) {
            result.detail = std::string("does not apply to the category ") + KindName(report.kind);
        } else {
            const Outcome outcome = rule.check(s);
            result.verdict = outcome.verdict;
            result.detail = outcome.detail;
        }
        result.ms = s.nowMs() - ruleStart;
        result.wireMs = s.wireMs() - wireStart;
        if (onRule) onRule(result);
        report.results.push_back(std::move(result));
    }
    if (report.answered && !s.lineGone()) report.restored = s.restoreSettings();
    report.lineGone = s.lineGone();
    report.ms = s.nowMs() - start;
    report.framesSent = s.framesSent();
    report.wireMs = s.wireMs();
    return report;
}

}  // namespace conform
