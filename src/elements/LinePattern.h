#pragma once

#include <array>

// One laser line: 100 dots, 0 dark, 1 lit, cell 0 leftmost. Kept apart from
// the element list so that protocol code needs nothing of the widgets.
constexpr int kCellCount = 100;
using LinePattern = std::array<unsigned char, kCellCount>;
