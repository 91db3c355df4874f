#pragma once

#include <QStringList>
#include <array>
#include <optional>

#include "state/SharedData.h"

class Shape;

// The state several pages share, one copy owned by the window for the whole run: the plain data
// plus what refers to controls (the indicators whose colour is their state) and the help texts.
struct SharedState : SharedData {
    std::array<Shape*, 17> ChannelShapes{};    // channels 1..16
    std::array<Shape*, 128> DisplayShapes{};   // elements 0..127
    std::array<Shape*, 33> SimulatorShapes32{};  // 1..32
    std::array<Shape*, 41> SimulatorShapes40{};  // 1..40
    std::array<std::optional<QStringList>, 256> HelpTexts{};
    QStringList HelpFileLines;
};
