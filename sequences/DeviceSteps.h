#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "sequences/SequenceRunner.h"

namespace devices {
class CoinAcceptor;
class BillValidator;
}  // namespace devices

namespace sequences {

// Runs the device steps over the device layer. Coin acceptors and bill validators are kept per
// address for the whole run, so that their event counters carry from one step to the next: the
// first credits or bills step of an address sets where counting starts.
class DeviceSteps {
public:
    DeviceSteps(cctalk::Link& link, const RunHooks& hooks);
    ~DeviceSteps();

    // Fills in the outcome, expected and got; a link that failed (no echo) is an error.
    void run(const Step& step, StepResult& result);

private:
    void info(const Step& step, StepResult& result);
    void selfcheck(const Step& step, StepResult& result);
    void inhibit(const Step& step, StepResult& result);
    void credits(const Step& step, StepResult& result);
    void bills(const Step& step, StepResult& result);
    void payout(const Step& step, StepResult& result);

    devices::CoinAcceptor& coinAcceptor(std::uint8_t address);
    devices::BillValidator& billValidator(std::uint8_t address);

    cctalk::Link& m_link;
    const RunHooks& m_hooks;
    std::map<std::uint8_t, std::unique_ptr<devices::CoinAcceptor>> m_coins;
    std::map<std::uint8_t, std::unique_ptr<devices::BillValidator>> m_bills;
};

}  // namespace sequences
