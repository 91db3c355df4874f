#pragma once

#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

#include "cctalk/Frame.h"

class Shape;

// The state several pages share, one copy owned by the window for the whole run.
// Arrays numbered from 1 keep slot 0 unused so that indexes read as on the pages.
struct SharedState {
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
    std::array<Shape*, 17> ChannelShapes{};    // channels 1..16
    std::array<Shape*, 128> DisplayShapes{};   // elements 0..127
    std::array<std::uint8_t, 16> DisplayBytes{};
    std::uint8_t WalkIndex = 0;
    std::array<Shape*, 33> SimulatorShapes32{};  // 1..32
    std::array<Shape*, 41> SimulatorShapes40{};  // 1..40
    std::array<std::optional<QStringList>, 256> HelpTexts{};
    QStringList HelpFileLines;
    std::array<cctalk::TCcFrame, 3> ManualFrames{};
};
