#pragma once

// The export benchmarks' shows: a dot chasing along the line (little
// changes from row to row) or random lines (everything changes), each row
// held 1 to 4 steps.

#include "base/LinePattern.h"

#include <algorithm>
#include <random>
#include <vector>

namespace lumiplex_bench {

struct ShowRow
{
    LinePattern line{};
    int hold = 1;
};

inline std::vector<ShowRow> makeShowRows(int rows, bool random)
{
    std::vector<ShowRow> show(static_cast<std::size_t>(rows));
    std::mt19937 generator(7);
    for (int row = 0; row < rows; ++row) {
        LinePattern &line = show[static_cast<std::size_t>(row)].line;
        if (random) {
            for (auto &cell : line)
                cell = static_cast<unsigned char>(generator() % 2);
        } else {
            const int at = row % 100;
            for (int cell = at; cell < std::min(at + 3, kCellCount); ++cell)
                line[static_cast<std::size_t>(cell)] = 1;
        }
        show[static_cast<std::size_t>(row)].hold = 1 + static_cast<int>(generator() % 4);
    }
    return show;
}

} // namespace lumiplex_bench
