#pragma once

#include "base/LinePattern.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QIODevice;

// The show as an ILDA file (.ild) for laser software: format 5, 2D points in
// true colour. Each frame is the line as 100 points from left to right along
// the horizontal axis, a lit dot in the chosen colour, a dark one blanked,
// the last point marked as the frame's last; each frame's header carries its
// number and the total, and a header of no points closes the file. ILDA
// files carry no time: a player shows them at the rate it is set to, so the
// steps become frames at the rate the user picks.

// One step of one pass of a show: the row's line and how long it stays.
struct IldaStep
{
    LinePattern pattern{};
    std::int64_t durationUs = 0;
};

constexpr int kIldaDefaultFps = 30;
constexpr int kIldaMaxFps = 1000;
// Frame numbers are 16 bits.
constexpr int kIldaMaxFrames = 65535;
constexpr std::size_t kIldaHeaderSize = 32;
constexpr std::size_t kIldaPointSize = 8;
constexpr std::size_t kIldaFrameSize = kIldaHeaderSize + kCellCount * kIldaPointSize;
constexpr std::uint8_t kIldaLastPoint = 0x80;
constexpr std::uint8_t kIldaBlanked = 0x40;

// How many frames each step lasts at `fps`: each step ends on the frame its
// end time rounds to (halves up), counted from the start of the pass, so the
// rounding never adds up and the file lasts as long as the pass; a step
// shorter than a frame still gets one (none is lost), and the steps after it
// make up for it where they can.
std::vector<std::int64_t> IldaFrameCounts(const std::vector<IldaStep> &steps, int fps);

// The dot's X on the ILDA scale: -32767 (dot 0) to 32767 (dot 99).
int IldaPointX(int dot);

// One frame: its header (`number` of `total`, from 0) and its 100 points;
// `color` is 0xRRGGBB.
std::vector<std::uint8_t> IldaFrameBytes(const LinePattern &pattern, std::uint32_t color, int number, int total);
// The header of no points that closes the file.
std::vector<std::uint8_t> IldaEndBytes(int total);

enum class IldaWriteResult { Written, Canceled, TooLong, Failed };

// The whole file into `device`. `progress(frames written, total)` is asked
// now and then; false cancels. TooLong: more than kIldaMaxFrames frames at
// this rate (nothing is written).
IldaWriteResult WriteIldaFile(QIODevice &device, const std::vector<IldaStep> &steps, int fps, std::uint32_t color,
                              const std::function<bool(std::int64_t, std::int64_t)> &progress, QString *error);
