#pragma once

#include <array>
#include <cstdint>

#include "cctalk/Frame.h"

// The plain-data part of the state several pages share: flags, the bytes of the line's frame and
// ring tracking, and the bytes of the lamp and display panels. It holds no widget, so the Qt-free
// trackers below the pages work on it directly.
// Arrays numbered from 1 keep slot 0 unused so that indexes read as on the pages.
struct SharedData {
    std::uint8_t ComPort = 0;  // zero-based, COM1 = 0
    std::uint8_t StopRequested = 0;
    std::uint8_t SimulationOn = 0;
    std::uint8_t FrameState = 0;
    std::int32_t LastRx = 0;
    std::array<std::uint8_t, 31> RxRing{};  // slots 1..30
    std::uint16_t RxWritePos = 0, RxReadPos = 0, RxReadEnd = 0;
    std::uint8_t RxSum = 0, RxFrameOk = 0;
    std::uint8_t SpyRemaining = 0, SpySum = 0, SpyFromMaster = 0;
    std::uint16_t SpyIdleTicks = 0;
    std::array<std::uint8_t, 6> LampBytes{};   // bytes 1..5
    std::array<std::uint8_t, 6> LampBytes2{};  // bytes 1..5
    std::array<std::uint8_t, 16> DisplayBytes{};
    std::uint8_t WalkIndex = 0;
    std::array<cctalk::TCcFrame, 3> ManualFrames{};
};
