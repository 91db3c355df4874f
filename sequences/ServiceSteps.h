#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "sequences/SequenceRunner.h"

namespace sequences {

// Whether a step is one of the service kinds: address, sorter, teach, coin_id, counters, pin,
// baud, storage.
bool IsServiceStep(Step::Kind kind);
// "address 2 -> 20", "sorter 10", "pin 2 enter": a label that never shows a PIN.
std::string ServiceLabel(const Step& step);

// Runs the service steps over the device layer's service jobs. The counters read at each address
// are kept for the whole run, so that changed_by compares with the address's previous counters step.
class ServiceSteps {
public:
    // hostRate: the line's rate when the run starts, to go back to after a switch that failed.
    ServiceSteps(cctalk::Link& link, const RunHooks& hooks, long hostRate);

    // Fills in the outcome, expected and got; a link that failed (no echo) is an error.
    void run(const Step& step, StepResult& result);

private:
    void address(const Step& step, StepResult& result);
    void sorter(const Step& step, StepResult& result);
    void teach(const Step& step, StepResult& result);
    void coinId(const Step& step, StepResult& result);
    void counters(const Step& step, StepResult& result);
    void pin(const Step& step, StepResult& result);
    void baud(const Step& step, StepResult& result);
    void storage(const Step& step, StepResult& result);

    cctalk::Link& m_link;
    const RunHooks& m_hooks;
    long m_hostRate;
    std::map<std::uint8_t, std::array<std::optional<std::uint32_t>, 4>> m_counters;
};

}  // namespace sequences
