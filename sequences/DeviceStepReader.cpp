// The device steps of a sequence file: info, selfcheck, inhibit, credits, bills, payout.
#include <cmath>
#include <cstdlib>

#include "sequences/StepReader.h"

namespace sequences {

std::vector<int> StepReader::channels(const YAML::Node& node, const std::string& what) {
    if (!node.IsSequence())
        Fail(node, what + " must be a list of channels such as [1, 2], not " + Describe(node));
    std::vector<int> list;
    for (const YAML::Node& item : node) {
        if (list.size() == 16) Fail(item, what + " names more than 16 channels");
        list.push_back(static_cast<int>(m_values.number(item, what + " channel", 1, 16)));
    }
    return list;
}

void StepReader::device(const std::string& kind, const YAML::Node& body, const YAML::Node& expect,
                        Step& step) {
    static const std::vector<std::pair<std::string, Step::Kind>> kKinds = {
        {"info", Step::Kind::Info},       {"selfcheck", Step::Kind::Selfcheck},
        {"inhibit", Step::Kind::Inhibit}, {"credits", Step::Kind::Credits},
        {"bills", Step::Kind::Bills},     {"payout", Step::Kind::Payout},
    };
    for (const auto& [word, meaning] : kKinds)
        if (word == kind) step.kind = meaning;
    DeviceStep& d = step.device;
    // "info: 10" names only the address; the other kinds take a map.
    if (body.IsScalar() && (kind == "info" || kind == "selfcheck")) {
        step.address = static_cast<std::uint8_t>(m_values.number(body, kind + " address", 0, 255));
    } else {
        std::vector<std::string> keys{"address"};
        if (kind == "inhibit") keys.insert(keys.end(), {"enable", "disable", "only", "master"});
        if (kind == "credits" || kind == "bills") keys.insert(keys.end(), {"accept", "within"});
        if (kind == "bills") keys.push_back("escrow");
        if (kind == "payout") keys.insert(keys.end(), {"coins", "mode", "within"});
        m_values.checkKeys(body, keys, kind);
        if (!body["address"]) Fail(body, kind + " needs an address");
        step.address = static_cast<std::uint8_t>(m_values.number(body["address"], "address", 0, 255));
        if (const YAML::Node n = body["enable"]) d.enable = channels(n, "enable");
        if (const YAML::Node n = body["disable"]) d.disable = channels(n, "disable");
        if (const YAML::Node n = body["only"]) d.only = channels(n, "only");
        if (const YAML::Node n = body["master"]) {
            const std::string value = m_values.text(n, "master");
            if (value != "accept" && value != "inhibit")
                Fail(n, "master must be accept or inhibit, not '" + value + "'");
            d.masterAccept = value == "accept";
        }
        if (kind == "inhibit" && !d.only && d.enable.empty() && d.disable.empty() && !d.masterAccept)
            Fail(body, "inhibit needs enable, disable, only or master");
        if (const YAML::Node n = body["accept"]) d.accept = m_values.boolean(n, "accept");
        if (const YAML::Node n = body["escrow"]) {
            const std::string value = m_values.text(n, "escrow");
            if (value == "accept")
                d.escrow = devices::EscrowChoice::Accept;
            else if (value == "return")
                d.escrow = devices::EscrowChoice::Return;
            else if (value == "hold")
                d.escrow = devices::EscrowChoice::Hold;
            else
                Fail(n, "escrow must be accept, return or hold, not '" + value + "'");
        }
        if (const YAML::Node n = body["within"])
            d.withinS = static_cast<double>(m_values.number(n, "within", 0, 3600));
        else if (kind == "payout")
            d.withinS = 60;
        if (kind == "payout") {
            if (!body["coins"]) Fail(body, "payout needs coins");
            d.coins = static_cast<int>(m_values.number(body["coins"], "coins", 1, 255));
            if (const YAML::Node n = body["mode"]) {
                const std::string value = m_values.text(n, "mode");
                if (value == "zeros")
                    d.mode = devices::DispenseForm::Zeros;
                else if (value == "serial")
                    d.mode = devices::DispenseForm::Serial;
                else if (value == "simple")
                    d.mode = devices::DispenseForm::Simple;
                else
                    Fail(n, "mode must be zeros, serial or simple, not '" + value + "'");
            }
        }
    }
    if (!expect) return;
    std::vector<std::string> keys;
    if (kind == "info") keys = {"category", "encryption"};
    if (kind == "selfcheck") keys = {"code"};
    if (kind == "credits") keys = {"coins"};
    if (kind == "bills") keys = {"bills"};
    if (kind == "payout") keys = {"paid", "unpaid"};
    m_values.checkKeys(expect, keys, "expect of " + kind);
    if (const YAML::Node n = expect["category"]) d.category = m_values.text(n, "category");
    if (const YAML::Node n = expect["encryption"]) {
        m_values.checkKeys(n, {"protocol", "command"}, "expect of encryption");
        if (const YAML::Node p = n["protocol"]) d.encryptionProtocol = m_values.text(p, "protocol");
        if (const YAML::Node c = n["command"]) d.encryptionCommand = m_values.text(c, "command");
    }
    if (const YAML::Node n = expect["code"]) d.code = static_cast<int>(m_values.number(n, "code", 0, 255));
    if (const YAML::Node n = expect["paid"]) d.paid = static_cast<int>(m_values.number(n, "paid", 0, 255));
    if (const YAML::Node n = expect["unpaid"])
        d.unpaid = static_cast<int>(m_values.number(n, "unpaid", 0, 255));
    const YAML::Node items = kind == "credits" ? expect["coins"] : expect["bills"];
    if (items) {
        const std::string what = kind == "credits" ? "coins" : "bills";
        if (!items.IsSequence())
            Fail(items,
                 what + " must be a list of IDs or channels such as [EU200A, 3], not " + Describe(items));
        for (const YAML::Node& item : items) {
            if (d.items.size() == 255) Fail(item, what + " lists more than 255 items");
            d.items.push_back(m_values.text(item, what));
        }
    }
}

}  // namespace sequences
