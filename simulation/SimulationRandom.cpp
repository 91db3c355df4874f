#include "simulation/SimulationRandom.h"

namespace simulation {

int SimulationRandom::draw(int low, int high) {
    // Rejection keeps every value equally likely; a plain modulo would favour the low ones. Done by
    // hand rather than with a standard distribution, whose algorithm differs between libraries.
    const std::uint64_t span = static_cast<std::uint64_t>(high - low) + 1;
    const std::uint64_t range = std::uint64_t{1} << 32;
    const std::uint64_t limit = range - range % span;
    std::uint64_t value = 0;
    do {
        value = m_engine();
    } while (value >= limit);
    return low + static_cast<int>(value % span);
}

}  // namespace simulation
