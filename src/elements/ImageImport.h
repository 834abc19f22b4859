#pragma once

#include "base/LinePattern.h"

#include <QImage>

#include <functional>
#include <vector>

// Images must be exactly this wide: one pixel per cell.
constexpr int kImageWidth = kCellCount;

// One colour component of a pixel laid over white: transparent pixels usually
// hold black colour values, yet they show the paper behind them.
inline int OverWhite(int component, int alpha)
{
    return (component * alpha + 255 * (255 - alpha) + 127) / 255;
}

// A pixel lights its cell when its gray value (11 R + 16 G + 5 B) / 32, taken
// after laying it over white, is 128 or less. Opaque pixels are as they are.
inline bool PixelIsLit(QRgb pixel)
{
    const int a = qAlpha(pixel);
    return qGray(OverWhite(qRed(pixel), a), OverWhite(qGreen(pixel), a), OverWhite(qBlue(pixel), a)) <= 128;
}

// Hands each image row's cells to `row` with the row's number, top row
// first. The image must be 100 wide.
void ForEachImageRow(const QImage &image, const std::function<void(int y, const LinePattern &cells)> &row);

// Fills one pattern per image row, top row first. The image must be 100 wide.
std::vector<LinePattern> ImageToPatterns(const QImage &image);
