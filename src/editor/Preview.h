#pragma once

#include "base/LinePattern.h"

#include <QImage>

// The preview strip: 800 x 8 pixels, each cell an 8 x 8 block.
constexpr int kPreviewWidth = 800;
constexpr int kPreviewHeight = 8;

// Paints cell k's block: red when value is not 0, white otherwise.
void DrawPreviewCell(QImage &image, int cell, unsigned char value);
