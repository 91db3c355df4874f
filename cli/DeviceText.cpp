#include "cli/DeviceText.h"

#include <cmath>
#include <cstdio>

#include "cli/CliScan.h"

namespace cli {

std::string NumberText(double value) {
    char text[40];
    if (std::isfinite(value) && std::fabs(value) < 1e15 && value == std::floor(value)) {
        std::snprintf(text, sizeof text, "%.0f", value);
    } else {
        std::snprintf(text, sizeof text, "%.10g", value);
    }
    return text;
}

std::string JsonBool(std::optional<bool> value) {
    return value ? (*value ? "true" : "false") : "null";
}

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", s);
    return text;
}

std::string AmountText(const devices::Amount& amount) {
    return amount.text() + " " + Printable(amount.currency);
}

std::string IdText(const devices::MonetaryId& id) {
    if (!id.programmed) return "-";
    std::string text = Printable(id.text);
    if (id.amount)
        text += "  " + AmountText(*id.amount);
    else if (id.value)
        text += "  " + NumberText(*id.value) + " " + Printable(id.country);
    return text;
}

std::string AmountJson(const std::optional<devices::Amount>& amount) {
    return amount ? "\"" + amount->text() + "\"" : "null";
}

std::string IdJsonFields(const std::optional<devices::MonetaryId>& id) {
    if (!id || !id->programmed) return "\"id\":null,\"value\":null,\"amount\":null,\"currency\":null";
    const std::string currency =
        id->amount ? id->amount->currency : devices::CurrencyOf(id->country).value_or(id->country);
    return "\"id\":" + JsonString(id->text) + ",\"value\":" + JsonOrNull(id->value) +
           ",\"amount\":" + AmountJson(id->amount) + ",\"currency\":" + JsonString(currency);
}

namespace {

std::string EventText(const devices::DeviceEvent& e) {
    using devices::EventKind;
    std::string line = "#" + std::to_string(e.counter) + "  " + devices::EventKindName(e.kind) + "  ";
    switch (e.kind) {
        case EventKind::Coin:
            return line + "channel " + std::to_string(e.channel) + "  " + (e.id ? IdText(*e.id) : "-") +
                   "  path " + std::to_string(e.path);
        case EventKind::Bill:
        case EventKind::Escrow:
            return line + "type " + std::to_string(e.channel) + "  " + (e.id ? IdText(*e.id) : "-") +
                   (e.kind == EventKind::Bill ? "  stacked" : "  held in escrow");
        default:
            return line + "code " + std::to_string(e.code) + "  " + e.name;
    }
}

// head opens the record up to its first field; kindKey is where the event's kind goes.
std::string EventJson(const devices::DeviceEvent& e, const std::string& head, const char* kindKey = "kind") {
    using devices::EventKind;
    std::string json = head + ",\"counter\":" + std::to_string(e.counter) + ",\"" + kindKey + "\":\"" +
                       devices::EventKindName(e.kind) + "\"";
    if (e.kind == EventKind::Coin || e.kind == EventKind::Bill || e.kind == EventKind::Escrow) {
        json += ",\"channel\":" + std::to_string(e.channel) + "," + IdJsonFields(e.id);
        if (e.kind == EventKind::Coin) json += ",\"path\":" + std::to_string(e.path);
    } else {
        json += ",\"code\":" + std::to_string(e.code) + ",\"name\":" + JsonString(e.name);
    }
    return json + "}";
}

}  // namespace

std::vector<std::string> PollLines(const devices::PollResult& poll, double timeS, bool jsonl) {
    std::vector<std::string> lines;
    const std::string time = Seconds(timeS);
    const std::string head = "{\"time\":" + time;
    const std::string counter = std::to_string(poll.counter);
    // What the buffer held before counting began is shown, marked, and kept out of the totals.
    if (poll.baseline) {
        lines.push_back(jsonl ? "{\"kind\":\"ready\",\"counter\":" + counter +
                                    ",\"buffered\":" + std::to_string(poll.buffered.size()) + "}"
                              : "ready: event counter " + counter);
        for (const devices::DeviceEvent& event : poll.buffered)
            lines.push_back(jsonl ? EventJson(event, "{\"kind\":\"buffered\"", "event")
                                  : "buffered  " + EventText(event));
    }
    if (poll.reset)
        lines.push_back(jsonl ? head + ",\"counter\":" + counter + ",\"kind\":\"reset\"}"
                              : time + "  #" + counter + "  device reset");
    if (poll.lost > 0)
        lines.push_back(jsonl ? head + ",\"counter\":" + counter +
                                    ",\"kind\":\"lost\",\"count\":" + std::to_string(poll.lost) + "}"
                              : time + "  #" + counter + "  " + std::to_string(poll.lost) +
                                    (poll.lost == 1 ? " event lost" : " events lost"));
    for (const devices::DeviceEvent& event : poll.events)
        lines.push_back(jsonl ? EventJson(event, head) : time + "  " + EventText(event));
    if (poll.malformed)
        lines.push_back(jsonl ? head + ",\"kind\":\"malformed\",\"name\":" + JsonString(*poll.malformed) + "}"
                              : time + "  malformed reply: " + *poll.malformed);
    return lines;
}

std::string TotalsText(const devices::Totals& totals, const char* unit) {
    std::string text = "totals: " + std::to_string(totals.credits()) + " " + unit +
                       (totals.credits() == 1 ? "" : "s") + "\n";
    for (const auto& each : totals.perId()) {
        text += "  " + std::to_string(each.count) + " x " + Printable(each.id);
        if (each.amount)
            text += "  " + AmountText(*each.amount);
        else if (each.value)
            text += "  " + NumberText(*each.value) + " " + Printable(each.country);
        text += '\n';
    }
    for (const auto& currency : totals.perCurrency()) {
        if (currency.currency.empty()) continue;
        if (currency.amount) {
            text += "  " + Printable(currency.currency) + " " + currency.amount->text();
            if (currency.unpriced) text += " and " + std::to_string(currency.unpriced) + " without an amount";
        } else {
            text += "  " + Printable(currency.currency) + "  " + NumberText(currency.value);
            if (currency.unvalued) text += " and " + std::to_string(currency.unvalued) + " without a value";
        }
        text += '\n';
    }
    return text;
}

std::string TotalsJson(const devices::Totals& totals, const char* stopped) {
    std::string json =
        "{\"kind\":\"totals\",\"credits\":" + std::to_string(totals.credits()) + ",\"per_id\":[";
    bool first = true;
    for (const auto& each : totals.perId()) {
        json += std::string(first ? "" : ",") + "{\"id\":" + JsonString(each.id) +
                ",\"currency\":" + (each.currency.empty() ? "null" : JsonString(each.currency)) +
                ",\"value\":" + JsonOrNull(each.value) + ",\"amount\":" + AmountJson(each.amount) +
                ",\"count\":" + std::to_string(each.count) + "}";
        first = false;
    }
    json += "],\"per_currency\":[";
    first = true;
    for (const auto& currency : totals.perCurrency()) {
        json += std::string(first ? "" : ",") +
                "{\"currency\":" + (currency.currency.empty() ? "null" : JsonString(currency.currency)) +
                ",\"count\":" + std::to_string(currency.count) + ",\"value\":" + NumberText(currency.value) +
                ",\"unvalued\":" + std::to_string(currency.unvalued) +
                ",\"amount\":" + AmountJson(currency.amount) +
                ",\"unpriced\":" + std::to_string(currency.unpriced) + "}";
        first = false;
    }
    return json + "],\"stopped\":" + (stopped ? "\"" + std::string(stopped) + "\"" : "null") + "}";
}

}  // namespace cli
