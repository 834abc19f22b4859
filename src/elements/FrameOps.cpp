#include "FrameOps.h"

#include <algorithm>

LinePattern ShiftLine(const LinePattern &line, int by)
{
    const int n = kCellCount;
    const int offset = ((by % n) + n) % n;
    LinePattern out;
    for (int i = 0; i < n; ++i)
        out[static_cast<std::size_t>((i + offset) % n)] = line[static_cast<std::size_t>(i)];
    return out;
}

LinePattern MirrorLine(const LinePattern &line)
{
    LinePattern out = line;
    std::reverse(out.begin(), out.end());
    return out;
}

LinePattern InvertLine(const LinePattern &line)
{
    LinePattern out;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = line[i] ? 0 : 1;
    return out;
}

// The line's lit block moved `by` cells, all of it staying on the strip.
static LinePattern MoveBlock(const LinePattern &line, int by)
{
    LinePattern out{};
    for (int i = 0; i < kCellCount; ++i) {
        const int to = i + by;
        if (line[static_cast<std::size_t>(i)] && to >= 0 && to < kCellCount)
            out[static_cast<std::size_t>(to)] = 1;
    }
    return out;
}

std::vector<LinePattern> AnimateFrames(const LinePattern &line, int count, int step, FrameEdge edge)
{
    std::vector<LinePattern> frames;
    if (count <= 0)
        return frames;
    frames.reserve(static_cast<std::size_t>(count));
    if (edge == FrameEdge::Wrap) {
        for (int i = 1; i <= count; ++i)
            frames.push_back(ShiftLine(line, static_cast<int>((static_cast<long long>(i) * step) % kCellCount)));
        return frames;
    }
    int first = kCellCount, last = -1;
    for (int i = 0; i < kCellCount; ++i) {
        if (line[static_cast<std::size_t>(i)]) {
            first = std::min(first, i);
            last = i;
        }
    }
    // How far the block may travel: left by `first`, right by 99 - `last`.
    const int room = last < 0 ? 0 : first + (kCellCount - 1 - last);
    for (int i = 1; i <= count; ++i) {
        if (room == 0) {
            frames.push_back(line);
            continue;
        }
        // Travel along a back-and-forth path of period 2 * room, measured
        // from the left end; the line starts `first` cells along it.
        const long long period = 2LL * room;
        long long along = (first + static_cast<long long>(i) * step) % period;
        if (along < 0)
            along += period;
        const long long at = along <= room ? along : period - along;
        frames.push_back(MoveBlock(line, static_cast<int>(at - first)));
    }
    return frames;
}
