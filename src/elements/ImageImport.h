#pragma once

#include "elements/LinePattern.h"

#include <QImage>

#include <vector>

// Images must be exactly this wide: one pixel per cell.
constexpr int kImageWidth = kCellCount;

// A pixel lights its cell when its gray value (11 R + 16 G + 5 B) / 32 is 128
// or less; alpha plays no part.
inline bool PixelIsLit(QRgb pixel) { return qGray(pixel) <= 128; }

// Fills one pattern per image row, top row first. The image must be 100 wide.
std::vector<LinePattern> ImageToPatterns(const QImage &image);
