#pragma once

#include <array>

// One laser line: 100 dots, 0 dark, 1 lit, cell 0 leftmost. Kept apart from
// the element list so that protocol code needs nothing of the widgets.
constexpr int kCellCount = 100;
using LinePattern = std::array<unsigned char, kCellCount>;

// How a line is shown wherever it is drawn: lit cells red, dark ones white
// (0xAARRGGBB).
constexpr unsigned int kLitColour = 0xFFFF0000;
constexpr unsigned int kDarkColour = 0xFFFFFFFF;
