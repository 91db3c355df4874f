#pragma once

#include <cstdint>
#include <random>

namespace simulation {

// The simulation's pseudo-random draws. Seeded with a constant and never from the clock, so every
// run of the program draws the same sequence and a run can be repeated exactly.
class SimulationRandom {
public:
    static constexpr std::uint32_t kSeed = 1;

    // A value drawn evenly from low to high, both included (low <= high).
    int draw(int low, int high);

private:
    std::mt19937 m_engine{kSeed};
};

}  // namespace simulation
