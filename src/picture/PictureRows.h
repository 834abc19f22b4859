#pragma once

#include "base/LinePattern.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

// Rows made from any picture: scaled to the line's 100 dots across, then
// each dot lit where the picture is dark, by a threshold or by dithering.

// The most rows one picture makes.
constexpr int kMaxPictureRows = 10'000;
// The threshold Load Image uses: a dot is lit when its gray is at most this.
constexpr int kDefaultThreshold = 128;

// The rows a picture of `size` makes when it keeps its proportions at 100
// dots across: its height times 100 / its width, rounded, at least 1 and at
// most kMaxPictureRows.
int ProportionalRows(const QSize &size);

// The picture's gray values at 100 x `rows`, row by row: the picture scaled
// smoothly (colours and transparency averaged together), then each pixel
// laid over white and taken as (11 R + 16 G + 5 B) / 32, as Load Image
// takes the pixels of a picture 100 wide.
struct GrayPicture
{
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> gray;   // width * rows values

    int At(int x, int y) const { return gray[static_cast<std::size_t>(y) * width + x]; }
};
GrayPicture GrayRows(const QImage &picture, int rows);

// A dot is lit where its gray is at most `threshold` (0 to 255).
std::vector<LinePattern> ThresholdRows(const GrayPicture &gray, int threshold);

// Floyd–Steinberg error diffusion over the gray values, row by row from the
// left: a dot is lit (black, 0) where its gray with the error carried to it
// is at most `threshold`, else dark (white, 255), and what it missed by is
// passed on, 7/16 to the right, 3/16 down-left, 5/16 down and 1/16
// down-right (each share rounded toward zero; what falls off the picture is
// lost). So a gray area lights about as many dots as it is dark.
std::vector<LinePattern> DitherRows(const GrayPicture &gray, int threshold);

// The rows as the settings make them.
std::vector<LinePattern> PictureRows(const GrayPicture &gray, int threshold, bool dither);

enum class PictureFileOutcome { Done, Unreadable, TooLarge };

struct PictureFileResult
{
    PictureFileOutcome outcome = PictureFileOutcome::Done;
    QSize size;               // the picture's, where its file told
    qint64 neededBytes = 0;   // TooLarge: what decoding it would take
};

// What making rows of a picture of this size takes in memory: its pixels
// decoded (in `format`, or 32 bits a pixel where that is not known) and the
// copy of 32 bits a pixel that is scaled.
qint64 PictureBytes(const QSize &size, QImage::Format format);

// Reads any picture Qt reads. Its size is read from the file first: a
// picture that would take more than `memory` bytes to decode is refused
// before its pixels are.
PictureFileResult ReadPictureFile(const QString &path, qint64 memory, QImage *picture);
