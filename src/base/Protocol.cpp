/*
 * Packs a line's 100 cells, one bit each, between a frame's start and end bytes, and reads them
 * back from the data bytes alone.
 */
#include "Protocol.h"

LineFrame PackLineFrame(const LinePattern &pattern)
{
    LineFrame frame{};
    frame[0] = kFrameStart;
    for (int cell = 0; cell < kCellCount; ++cell) {
        // Cell 99 sets bit 3 of frame[13]: 1 + 99 / 8 is 13, 99 % 8 is 3.
        if (pattern[cell] != 0)
            frame[1 + cell / 8] |= static_cast<std::uint8_t>(1u << (cell % 8));
    }
    frame[kLineFrameSize - 1] = kFrameEnd;
    return frame;
}

LinePattern UnpackLineFrame(const std::uint8_t *data)
{
    LinePattern pattern{};
    for (int cell = 0; cell < kCellCount; ++cell)
        pattern[cell] = static_cast<unsigned char>((data[cell / 8] >> (cell % 8)) & 1u);
    return pattern;
}
