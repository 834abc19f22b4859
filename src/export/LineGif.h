#pragma once

#include "base/LinePattern.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <vector>

class QIODevice;

// The picture of a line in an animation: as the preview strip draws it, 100
// blocks of 8 x 8 pixels, lit red and dark white.
constexpr int kGifWidth = kCellCount * 8;
constexpr int kGifHeight = 8;
// The longest delay one GIF frame holds, in hundredths of a second.
constexpr int kMaxGifDelayCs = 65535;

struct LineGifFrame
{
    LinePattern line{};
    // Hundredths of a second, at least 1 (players show less than 2 as 10).
    int delayCs = 0;
};

enum class GifWriteResult { Written, Canceled, Failed };

// Writes the frames to `out` as an animated GIF with giflib: a two-colour
// picture each, shown for its delay; with `loop`, the animation plays over
// and over, without it once. A delay longer than one GIF frame holds is
// written as several frames of the same picture. Each frame after the first
// carries only the cells that changed. `progress` (may be empty) is called
// after each frame with the number written so far and may stop the writing
// by returning false (Canceled); what was written to `out` by then is no
// GIF. On failure `error` says why.
GifWriteResult WriteLineGif(QIODevice &out, const std::vector<LineGifFrame> &frames, bool loop,
                            const std::function<bool(std::size_t written)> &progress, QString *error);
