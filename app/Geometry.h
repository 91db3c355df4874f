#pragma once

#include <QRect>

// Where the indicators made at start-up stand, in coordinates of their page.

// Lamp indicator n (1..40): byte (n - 1) / 8 + 1 from the bottom row up, bit (n - 1) % 8 from the left.
QRect LampIndicatorRect(int n);
// Channel indicator k (1..16).
QRect ChannelIndicatorRect(int k);
// Circle k (1..32 or 1..40) of a row on page "Simulator": groups of eight with a wider gap between.
QRect SimulatorCircleRect(int k, int top);
// Display element i (0..127): segments of six digits (0..47), then the lamp ring clockwise (48..127).
QRect DisplayElementRect(int i);
