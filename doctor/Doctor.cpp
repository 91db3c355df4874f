#include "doctor/Doctor.h"

#include <algorithm>
#include <cstdio>

#include "cctalk/TextEscape.h"
#include "doctor/Adapter.h"

namespace doctor {

const std::vector<std::uint8_t>& UsualAddresses() {
    static const std::vector<std::uint8_t> addresses{2, 3, 4, 5, 6, 7, 8, 9, 10, 40};
    return addresses;
}

void RunDoctor(Probe& probe, const DoctorSettings& settings, const std::function<bool(int rate)>& setRate,
               const std::function<void(const CheckResult&)>& onCheck, Report& report) {
    auto record = [&](CheckResult result) {
        report.checks.push_back(std::move(result));
        if (onCheck) onCheck(report.checks.back());
    };
    auto finish = [&] {
        report.framesSent = probe.framesSent;
        report.wireMs = probe.wireMs;
        report.lineGone = probe.lineGone;
    };
    record(CheckAdapter(settings.device, settings.sysRoot));

    record(CheckEcho(probe));
    if (probe.lineGone) return finish();
    if (report.checks.back().verdict == Verdict::Fail) {
        for (const char* name : {"baud", "checksum", "timing", "clash", "encryption"})
            record({name, Verdict::Skipped, "needs an echo: every transaction fails without one", {}});
        return finish();
    }

    BaudSearch search;
    search.firstRate = settings.rate;
    search.addresses = UsualAddresses();
    if (settings.address) search.addresses.push_back(*settings.address);
    search.setRate = setRate;
    CheckResult baud = CheckBaud(probe, search, report.devices);
    if (!report.devices.empty()) report.baud = probe.baud;
    if (probe.lineGone) return finish();
    record(std::move(baud));

    record(CheckChecksumForm(report.devices));
    CheckResult timing = CheckTiming(probe, report.devices);
    if (probe.lineGone) return finish();
    record(std::move(timing));
    CheckResult clash = CheckClash(probe, report.devices);
    if (probe.lineGone) return finish();
    record(std::move(clash));
    CheckResult encryption = CheckEncryption(probe, search.addresses, report.devices);
    if (probe.lineGone) return finish();
    record(std::move(encryption));
    finish();
}

int ExitCode(const Report& report) {
    if (report.lineGone) return 2;
    const bool failed = std::any_of(report.checks.begin(), report.checks.end(),
                                    [](const CheckResult& c) { return c.verdict == Verdict::Fail; });
    return failed ? 1 : 0;
}

std::string CheckText(const CheckResult& check) {
    char head[32];
    std::snprintf(head, sizeof head, "%-9s %-8s ", check.name.c_str(), VerdictName(check.verdict));
    std::string text = head + check.detail + "\n";
    if (!check.advice.empty()) text += "          what to do: " + check.advice + "\n";
    return text;
}

std::string SummaryText(const Report& report) {
    std::string text = "summary:";
    for (const CheckResult& c : report.checks) text += " " + c.name + " " + VerdictName(c.verdict) + ",";
    if (!report.checks.empty()) text.pop_back();
    text += "\n";
    // A failure comes before a warning, whichever check made it.
    const CheckResult* first = nullptr;
    for (const Verdict v : {Verdict::Fail, Verdict::Warn})
        for (const CheckResult& c : report.checks)
            if (!first && c.verdict == v && !c.advice.empty()) first = &c;
    if (first)
        text += "first thing to do (" + first->name + "): " + first->advice + "\n";
    else if (!report.lineGone)
        text += "nothing to do: the link looks sound\n";
    return text;
}

namespace {

std::string Number(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", ms);
    return text;
}

}  // namespace

std::string ReportJson(const Report& report) {
    std::string json = "{\"baud\":" + (report.baud ? std::to_string(*report.baud) : std::string("null"));
    json += ",\"checks\":[";
    for (std::size_t i = 0; i < report.checks.size(); ++i) {
        const CheckResult& c = report.checks[i];
        json += (i ? "," : "") + std::string("{\"name\":") + cctalk::JsonText(c.name) +
                ",\"verdict\":" + cctalk::JsonText(VerdictName(c.verdict)) +
                ",\"detail\":" + cctalk::JsonText(c.detail) +
                ",\"advice\":" + (c.advice.empty() ? std::string("null") : cctalk::JsonText(c.advice)) + "}";
    }
    json += "],\"devices\":[";
    for (std::size_t i = 0; i < report.devices.size(); ++i) {
        const DeviceReport& d = report.devices[i];
        json += (i ? "," : "") + std::string("{\"address\":") + std::to_string(d.address) + ",\"checksum\":" +
                cctalk::JsonText(d.checksum == cctalk::ChecksumForm::Crc16 ? "crc16" : "sum8") +
                ",\"reply_delay_ms\":";
        if (d.replyDelayMs)
            json += "{\"min\":" + Number(d.replyDelayMs->min) +
                    ",\"median\":" + Number(d.replyDelayMs->median) +
                    ",\"max\":" + Number(d.replyDelayMs->max) + "}";
        else
            json += "null";
        json += ",\"max_gap_ms\":" + Number(d.maxGapMs) + ",\"lost\":" + std::to_string(d.lost) + "}";
    }
    return json + "]}";
}

}  // namespace doctor
